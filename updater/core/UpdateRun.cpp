#include "updater/core/UpdateRun.h"

#include "platform/codepage/TextFile.h"
#include "platform/core/Error.h"
#include "updater/core/IniFile.h"
#include "updater/core/PackageCheck.h"
#include "updater/core/PackageName.h"
#include "updater/core/PackageStarter.h"
#include "updater/core/ProxySetting.h"

#include <QFile>

namespace updater {

namespace {

StepResult stopped(int reason, const QString& message, const QString& detail = {}) {
    return {reason, message, detail};
}

// A cancelled download stops the run as cancelled, whichever file it was.
StepResult stopped(int reason, const DownloadOutcome& failed) {
    if (failed.cancelled)
        return {kCancelled, QString(), failed.detail};
    return {reason, failed.error, failed.detail};
}

} // namespace

QString StepResult::text() const {
    QString text = stopReasonText(stop);
    if (!message.isEmpty())
        text += '\n' + message;
    return text;
}

DownloadJob downloadJob(const UpdConfig& config, const QString& proxySetting, const FileRequest& request) {
    const ProxySetting proxy = parseProxySetting(proxySetting);
    DownloadJob job;
    job.address = downloadAddress(config.url, config.serverpfad, request.serverFile);
    job.localFile = request.localFile;
    job.hasProxy = proxy.hasProxy;
    job.proxyServer = proxy.server;
    job.proxyPort = proxy.port;
    job.connectTimeout = config.verbindungstimeout;
    job.readTimeout = config.lesetimeout;
    job.maxBytes = request.maxBytes;
    job.keepPending = request.keepPending;
    job.hash = request.hash;
    return job;
}

UpdateRun::UpdateRun(UpdConfig config, QString installedVersion, Fetch fetch)
    : m_config(std::move(config)), m_installed(std::move(installedVersion)), m_fetch(std::move(fetch)) {}

void UpdateRun::prepare(const QString& tempFolder, const QString& downloadFolder) {
    m_downloadFolder = withSeparator(downloadFolder);
    // The configured name is checked like a package name and the local copy takes its last
    // component, so that it always lies in the temporary folder (and only such a file is
    // deleted at close).
    m_infoNameProblem = updateInfoNameProblem(m_config.updateinfo).value_or(QString());
    m_localInfoFile = m_infoNameProblem.isEmpty()
                          ? withSeparator(tempFolder) + lastPathComponent(m_config.updateinfo)
                          : QString();
}

StepResult UpdateRun::loadInfo() {
    if (!m_infoNameProblem.isEmpty())
        return stopped(kInfoDownloadFailed, m_infoNameProblem);
    const DownloadOutcome outcome =
        m_fetch({m_localInfoFile, m_config.updateinfo, kMaxUpdateInfoBytes, false, false});
    if (!outcome.ok)
        return stopped(kInfoDownloadFailed, outcome);
    return {};
}

StepResult UpdateRun::checkVersions() {
    QStringList lines;
    StepResult unread;
    try {
        lines = platform::codepage::readTextLines(m_localInfoFile, kMaxUpdateInfoBytes,
                                                  QStringLiteral("Die Updateinformation"));
    } catch (const platform::Error& e) {
        // An unreadable file has no sections; the reason goes along with that stop.
        unread = {kNoStop, e.message(), e.detail()};
    }
    m_choice = updater::checkversions(IniFile::fromLines(lines), m_installed, m_downloadFolder);
    if (m_choice.abstatus != 0)
        return stopped(m_choice.abstatus, unread.message, unread.detail);
    return {};
}

StepResult UpdateRun::loadPackage() {
    m_signature.clear();
    const QString& serverFile = m_choice.serverpatchfile;
    const QString& localFile = m_choice.localpatchfile;
    if (StepResult path = checkPackagePath(); !path.ok())
        return path;
    // Both files stay in their private temporary files until the signature has been checked,
    // so no unchecked file ever lies under their names.
    DownloadOutcome package = m_fetch({localFile, serverFile, -1, true, true});
    if (!package.ok)
        return stopped(kPackageDownloadFailed, package);
    const QString localSignature = signatureFileName(localFile);
    DownloadOutcome signature =
        m_fetch({localSignature, signatureFileName(serverFile), kMaxSignatureBytes, true, false});
    if (signature.cancelled)
        return stopped(kBadSignature, signature);
    if (!signature.ok)
        return stopped(kBadSignature,
                       QStringLiteral("Zum Update wurde keine Signatur gefunden (%1)").arg(signature.error),
                       signature.detail);
    QByteArray signatureText;
    QFile sigFile(signature.pending->tempPath());
    if (sigFile.open(QIODevice::ReadOnly))
        signatureText = sigFile.read(kMaxSignatureBytes);
    try {
        verifyPackage(m_config.signaturschluessel, signatureText, package.pending->tempPath(),
                      package.digest);
    } catch (const platform::Error& e) {
        return stopped(kBadSignature, e.message(), e.detail());
    }
    try {
        package.pending->commit();
        makeExecutable(localFile);
        signature.pending->commit();
    } catch (const platform::Error& e) {
        return stopped(kPackageDownloadFailed, e.message(), e.detail());
    }
    m_signature = signatureText;
    return {};
}

StepResult UpdateRun::checkPackagePath() const {
    if (const auto problem = packagePathProblem(m_choice.serverpatchfile))
        return stopped(kPackageDownloadFailed, *problem);
    return {};
}

std::shared_ptr<const StartedPackage> UpdateRun::startPackage() const {
    makeExecutable(m_choice.localpatchfile);
    return startsetup(m_choice.localpatchfile, {QStringLiteral("/UPDATE")}, m_config.wartenAufSetup);
}

StepResult UpdateRun::checkBeforeStart() const {
    try {
        verifyPackage(m_config.signaturschluessel, m_signature, m_choice.localpatchfile);
    } catch (const platform::Error& e) {
        return stopped(kBadSignature, e.message(), e.detail());
    }
    return {};
}

} // namespace updater
