// `tavik update-check`: the steps of an update run without a window. Without --download it
// shows the choice for an installed version, so that a publisher can test a server folder;
// with --download DIR it also fetches the package and its signature into DIR and checks them
// as dizevezod does, the headless fetch of a school's IT. It never starts a package.
#include "addon-base/tavikcli.h"
#include "platform/core/Error.h"
#include "updater/core/FileDownload.h"
#include "updater/core/Installation.h"
#include "updater/core/UpdConfig.h"
#include "updater/core/UpdateRun.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>

namespace {

// Set by Ctrl+C or a termination request during the command: the download then ends like a
// cancel in the window and removes its partial files.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onInterrupt(int) {
    interrupted.store(true);
}

// Routes SIGINT and SIGTERM to `interrupted` while it lives.
class InterruptGuard {
public:
    InterruptGuard() {
        interrupted.store(false);
        m_int = std::signal(SIGINT, onInterrupt);
        m_term = std::signal(SIGTERM, onInterrupt);
    }
    ~InterruptGuard() {
        std::signal(SIGINT, m_int);
        std::signal(SIGTERM, m_term);
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    void (*m_int)(int) = SIG_DFL;
    void (*m_term)(int) = SIG_DFL;
};

// The stop reason and its message on standard output, the developer detail on standard error.
int reportStop(const updater::StepResult& result, tavik::cli::Context& ctx) {
    ctx.out << result.text() << "\n";
    if (!result.detail.isEmpty())
        ctx.err << result.detail << "\n";
    return 1;
}

QString existingFolder(const QString& path) {
    const QFileInfo info(path);
    if (!info.isDir())
        throw platform::Error(QStringLiteral("Der Download-Ordner \"%1\" existiert nicht.")
                                  .arg(QDir::toNativeSeparators(path)));
    return info.absoluteFilePath();
}

int updateCheck(const QStringList& args, tavik::cli::Context& ctx) {
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("config"), QStringLiteral("Konfigurationsdatei (.upd)"), QStringLiteral("FILE")});
    parser.addOption(
        {QStringLiteral("installed"), QStringLiteral("installierte Version"), QStringLiteral("VERSION")});
    parser.addOption({QStringLiteral("download"),
                      QStringLiteral("Paket und Signatur in diesen Ordner laden und prüfen"),
                      QStringLiteral("DIR")});
    tavik::cli::parseArguments(parser, args);
    const QString configPath = tavik::cli::requiredValue(parser, QStringLiteral("config"));
    if (!QFile::exists(configPath))
        throw platform::Error(
            QStringLiteral("Die Konfigurationsdatei \"%1\" wurde nicht gefunden.").arg(configPath));
    const bool download = parser.isSet(QStringLiteral("download"));
    const QString downloadFolder =
        download ? existingFolder(parser.value(QStringLiteral("download"))) : QString();
    const updater::UpdConfig config = updater::readUpdConfig(configPath);
    const updater::Installation installation = updater::readInstallation(config);
    const QString installed = parser.isSet(QStringLiteral("installed"))
                                  ? parser.value(QStringLiteral("installed"))
                                  : installation.version;

    QTemporaryDir temp;
    if (!temp.isValid())
        throw platform::Error(QStringLiteral("Es konnte kein temporärer Ordner angelegt werden."));
    const InterruptGuard interruptGuard;
    updater::UpdateRun run(config, installed, [&](const updater::FileRequest& request) {
        updater::DownloadJob job = updater::downloadJob(config, installation.proxy, request);
        job.cancelled = [] { return interrupted.load(); };
        return updater::runDownload(job, {}, {});
    });
    run.setCancelCheck([] { return interrupted.load(); });
    // QTemporaryDir makes a new folder only this user can enter (0700) for the information.
    run.prepare(temp.path(), downloadFolder);
    ctx.out << "Installierte Version: " << installed << "\n";
    if (config.unverschluesselt)
        ctx.out << "Achtung: unverschlüsselte Verbindung (http), die Konfiguration erlaubt es\n";
    for (const auto& step : {&updater::UpdateRun::loadInfo, &updater::UpdateRun::checkVersions})
        if (const updater::StepResult result = (run.*step)(); !result.ok())
            return reportStop(result, ctx);
    if (const updater::StepResult result = run.checkPackagePath(); !result.ok())
        return reportStop(result, ctx);
    const QString package = run.choice().serverpatchfile;
    ctx.out << "Version auf Server: " << run.choice().sversion << "\n";
    ctx.out << "Paket: " << package << "\n";
    ctx.out << "Adresse: " << run.address(package) << "\n";
    if (!download)
        return 0;
    ctx.out.flush();
    if (const updater::StepResult result = run.loadPackage(); !result.ok())
        return reportStop(result, ctx);
    // The last line is the checked package alone, for scripts.
    ctx.out << QDir::toNativeSeparators(run.choice().localpatchfile) << "\n";
    return 0;
}

const bool registered = tavik::cli::registerCommand(
    {QStringLiteral("update-check"),
     QStringLiteral("--config FILE.upd [--installed VERSION] [--download DIR]"),
     QStringLiteral("Prüft einen Update-Server: gewählte Version und Paket für die installierte Version; "
                    "mit --download lädt und prüft es das Paket, ohne es zu starten"),
     &updateCheck});

} // namespace
