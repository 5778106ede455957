// `tavik update-check`: the first three steps of an update run without a window, so that a
// publisher can test a server folder for any installed version.
#include "addon-base/tavikcli.h"
#include "platform/core/Error.h"
#include "platform/registry/Registry.h"
#include "updater/core/FileDownload.h"
#include "updater/core/IniFile.h"
#include "updater/core/PackageName.h"
#include "updater/core/ProxySetting.h"
#include "updater/core/RunState.h"
#include "updater/core/UpdConfig.h"
#include "updater/core/Version.h"

#include <QCommandLineParser>
#include <QFile>
#include <QTemporaryDir>

namespace {

struct RegistryValues {
    QString version;
    QString proxy;
};

RegistryValues readRegistry(const updater::UpdConfig& config) {
    RegistryValues values;
    try {
        if (auto key = platform::RegistryKey::open(config.registry, false)) {
            values.version = key->readString(config.version);
            values.proxy = key->readString(QStringLiteral("Proxyserver"));
        }
    } catch (const platform::Error&) {
    }
    return values;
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
    const RegistryValues registry = readRegistry(config);
    const QString installed = parser.isSet(QStringLiteral("installed"))
                                  ? parser.value(QStringLiteral("installed"))
                                  : registry.version;

    if (const auto problem = updater::updateInfoNameProblem(config.updateinfo)) {
        ctx.out << updater::stopReasonText(updater::kInfoDownloadFailed) << "\n" << *problem << "\n";
        return 1;
    }
    QTemporaryDir temp;
    if (!temp.isValid())
        throw platform::Error(QStringLiteral("Es konnte kein temporärer Ordner angelegt werden."));
    const updater::ProxySetting proxy = updater::parseProxySetting(registry.proxy);
    updater::DownloadJob job;
    job.address = updater::downloadAddress(config.url, config.serverpfad, config.updateinfo);
    job.localFile = temp.filePath(updater::lastPathComponent(config.updateinfo));
    job.hasProxy = proxy.hasProxy;
    job.proxyServer = proxy.server;
    job.proxyPort = proxy.port;
    job.connectTimeout = config.verbindungstimeout;
    job.readTimeout = config.lesetimeout;
    job.maxBytes = 4 << 20;
    const updater::DownloadOutcome outcome = updater::runDownload(job, {}, {});
    ctx.out << "Installierte Version: " << installed << "\n";
    if (!outcome.ok) {
        ctx.out << updater::stopReasonText(updater::kInfoDownloadFailed) << "\n" << outcome.error << "\n";
        return 1;
    }
    QFile info(job.localFile);
    QByteArray bytes;
    if (info.open(QIODevice::ReadOnly))
        bytes = info.read(job.maxBytes);
    const updater::VersionChoice choice =
        updater::checkversions(updater::IniFile::parse(bytes), installed, QString());
    if (choice.abstatus != 0) {
        ctx.out << updater::stopReasonText(choice.abstatus) << "\n";
        return 1;
    }
    if (const auto problem = updater::packagePathProblem(choice.serverpatchfile)) {
        ctx.out << updater::stopReasonText(updater::kPackageDownloadFailed) << "\n" << *problem << "\n";
        return 1;
    }
    ctx.out << "Version auf Server: " << choice.sversion << "\n";
    ctx.out << "Paket: " << choice.serverpatchfile << "\n";
    ctx.out << "Adresse: " << updater::downloadAddress(config.url, config.serverpfad, choice.serverpatchfile)
            << "\n";
    return 0;
}

const bool registered = tavik::cli::registerCommand(
    {QStringLiteral("update-check"), QStringLiteral("--config FILE.upd [--installed VERSION]"),
     QStringLiteral("Prüft einen Update-Server: gewählte Version und Paket für die installierte Version"),
     &updateCheck});

} // namespace
