// `tavik update-check`: the first three steps of an update run without a window, so that a
// publisher can test a server folder for any installed version.
#include "addon-base/tavikcli.h"
#include "platform/core/Error.h"
#include "updater/core/FileDownload.h"
#include "updater/core/Installation.h"
#include "updater/core/UpdConfig.h"
#include "updater/core/UpdateRun.h"

#include <QCommandLineParser>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The stop reason and its message on standard output, the developer detail on standard error.
int reportStop(const updater::StepResult& result, tavik::cli::Context& ctx) {
    ctx.out << result.text() << "\n";
    if (!result.detail.isEmpty())
        ctx.err << result.detail << "\n";
    return 1;
}

int updateCheck(const QStringList& args, tavik::cli::Context& ctx) {
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("config"), QStringLiteral("Konfigurationsdatei (.upd)"), QStringLiteral("FILE")});
    parser.addOption(
        {QStringLiteral("installed"), QStringLiteral("installierte Version"), QStringLiteral("VERSION")});
    tavik::cli::parseArguments(parser, args);
    const QString configPath = tavik::cli::requiredValue(parser, QStringLiteral("config"));
    if (!QFile::exists(configPath))
        throw platform::Error(
            QStringLiteral("Die Konfigurationsdatei \"%1\" wurde nicht gefunden.").arg(configPath));
    const updater::UpdConfig config = updater::readUpdConfig(configPath);
    const updater::Installation installation = updater::readInstallation(config);
    const QString installed = parser.isSet(QStringLiteral("installed"))
                                  ? parser.value(QStringLiteral("installed"))
                                  : installation.version;

    QTemporaryDir temp;
    if (!temp.isValid())
        throw platform::Error(QStringLiteral("Es konnte kein temporärer Ordner angelegt werden."));
    updater::UpdateRun run(config, installed, [&](const updater::FileRequest& request) {
        return updater::runDownload(updater::downloadJob(config, installation.proxy, request), {}, {});
    });
    run.prepare(temp.path(), QString());
    ctx.out << "Installierte Version: " << installed << "\n";
    for (const auto& step : {&updater::UpdateRun::loadInfo, &updater::UpdateRun::checkVersions})
        if (const updater::StepResult result = (run.*step)(); !result.ok())
            return reportStop(result, ctx);
    if (const updater::StepResult result = run.checkPackagePath(); !result.ok())
        return reportStop(result, ctx);
    const QString package = run.choice().serverpatchfile;
    ctx.out << "Version auf Server: " << run.choice().sversion << "\n";
    ctx.out << "Paket: " << package << "\n";
    ctx.out << "Adresse: " << updater::downloadAddress(config.url, config.serverpfad, package) << "\n";
    return 0;
}

const bool registered = tavik::cli::registerCommand(
    {QStringLiteral("update-check"), QStringLiteral("--config FILE.upd [--installed VERSION]"),
     QStringLiteral("Prüft einen Update-Server: gewählte Version und Paket für die installierte Version"),
     &updateCheck});

} // namespace
