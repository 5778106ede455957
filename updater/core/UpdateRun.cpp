#include "updater/core/UpdateRun.h"

#include "platform/core/Error.h"
#include "updater/core/IniFile.h"
#include "updater/core/Installation.h"
#include "updater/core/PackageName.h"
#include "updater/core/PackageStarter.h"
#include "updater/core/PrivateFolder.h"
#include "updater/core/ProxySetting.h"
#include "updater/core/SignedClaims.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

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

// A small file (the update information, a signature), kept pending until it is checked.
FileRequest smallFile(const QString& localFile, const QString& serverFile, qint64 maxBytes) {
    FileRequest request;
    request.localFile = localFile;
    request.serverFile = serverFile;
    request.maxBytes = maxBytes;
    request.keepPending = true;
    return request;
}

StepResult stopped(int reason, const platform::Error& e) {
    return {reason, e.message(), e.detail()};
}

// The pending file of a download, read back (a signature or the update information: small,
// and in a file only this user can change).
QByteArray pendingContent(const DownloadOutcome& outcome, qint64 limit) {
    QFile f(outcome.pending->tempPath());
    if (!f.open(QIODevice::ReadOnly))
        throw platform::Error(QStringLiteral("Die heruntergeladene Datei kann nicht gelesen werden."),
                              f.fileName() + QStringLiteral(": ") + f.errorString());
    return f.read(limit);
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
    job.address = downloadAddress(config.url, config.serverpfad, request.serverFile, config.unverschluesselt);
    job.localFile = request.localFile;
    job.hasProxy = proxy.hasProxy;
    job.proxyServer = proxy.server;
    job.proxyPort = proxy.port;
    job.connectTimeout = config.verbindungstimeout;
    job.readTimeout = config.lesetimeout;
    job.minimumSpeed = config.mindestrate;
    job.speedWindow = config.mindestratezeit;
    job.totalTimeout = config.hoechstdauer;
    job.caFile = config.zertifikate;
    job.httpsOnly = !config.unverschluesselt;
    job.maxBytes = request.maxBytes;
    job.exactBytes = request.exactBytes;
    job.tooLargeReason = request.tooLargeReason;
    job.fileMode = request.fileMode;
    job.keepPending = request.keepPending;
    job.hash = request.hash;
    return job;
}

QString numberedFileName(const QString& path, int n) {
    if (n <= 1)
        return path;
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf('.');
    const QString numbered = dot > 0 ? name.left(dot) + QStringLiteral(" (%1)").arg(n) + name.mid(dot)
                                     : name + QStringLiteral(" (%1)").arg(n);
    const qsizetype cut = path.size() - name.size();
    return path.left(cut) + numbered;
}

UpdateRun::UpdateRun(UpdConfig config, QString installedVersion, Fetch fetch)
    : m_config(std::move(config)), m_installed(std::move(installedVersion)), m_fetch(std::move(fetch)) {}

QString UpdateRun::address(const QString& serverFile) const {
    return downloadAddress(m_config.url, m_config.serverpfad, serverFile, m_config.unverschluesselt);
}

void UpdateRun::prepare(const QString& privateFolder, const QString& downloadFolder) {
    m_downloadFolder = withSeparator(downloadFolder);
    m_info.clear();
    m_signature.reset();
    // The configured name is checked like a package name and the local copy takes its last
    // component, so that it always lies in the private folder (and only such a file is
    // deleted at close).
    m_infoNameProblem = updateInfoNameProblem(m_config.updateinfo).value_or(QString());
    m_localInfoFile = m_infoNameProblem.isEmpty()
                          ? withSeparator(privateFolder) + lastPathComponent(m_config.updateinfo)
                          : QString();
}

StepResult UpdateRun::loadInfo() {
    m_info.clear();
    if (!m_infoNameProblem.isEmpty())
        return stopped(kInfoDownloadFailed, m_infoNameProblem);
    DownloadOutcome info = m_fetch(smallFile(m_localInfoFile, m_config.updateinfo, kMaxUpdateInfoBytes));
    if (!info.ok)
        return stopped(kInfoDownloadFailed, info);
    DownloadOutcome signature = m_fetch(smallFile(
        signatureFileName(m_localInfoFile), signatureFileName(m_config.updateinfo), kMaxSignatureBytes));
    if (signature.cancelled)
        return stopped(kBadInfoSignature, signature);
    if (!signature.ok)
        return stopped(
            kBadInfoSignature,
            QStringLiteral("Zur Updateinformation wurde keine Signatur gefunden (%1)").arg(signature.error),
            signature.detail);
    QByteArray bytes;
    InfoClaims claims;
    try {
        const CheckedSignature checked =
            checkSignatureFile(m_config.signaturschluessel, pendingContent(signature, kMaxSignatureBytes));
        bytes = pendingContent(info, kMaxUpdateInfoBytes);
        verifySignedData(checked, bytes);
        claims = checkInfoClaims(checked.signature.trustedComment, m_config.anwendung, m_config.updateinfo);
    } catch (const platform::Error& e) {
        return stopped(kBadInfoSignature, e);
    }
    const std::optional<QDateTime> accepted = acceptedInfoTime(m_config);
    if (const auto problem = freshnessProblem(claims, accepted, QDateTime::currentDateTimeUtc()))
        return stopped(kInfoOutdated, *problem);
    try {
        if (!accepted || claims.published > *accepted)
            storeAcceptedInfoTime(m_config, claims.published);
        info.pending->replace(m_localInfoFile);
        signature.pending->replace(signatureFileName(m_localInfoFile));
    } catch (const platform::Error& e) {
        return stopped(kInfoDownloadFailed, e);
    }
    m_info = bytes;
    return {};
}

StepResult UpdateRun::checkVersions() {
    IniFile info;
    try {
        info = IniFile::parse(m_info, m_cancelled);
    } catch (const IniFile::Cancelled&) {
        return stopped(kCancelled, QString());
    }
    m_choice = updater::checkversions(info, m_installed, m_downloadFolder);
    if (m_choice.abstatus == kNoNewerVersion)
        return stopped(kNoNewerVersion, QStringLiteral("Installiert ist %1, der Server bietet %2 an.")
                                            .arg(m_installed, m_choice.sversion));
    if (m_choice.abstatus != 0)
        return stopped(m_choice.abstatus, QString());
    return {};
}

StepResult UpdateRun::loadPackage() {
    m_signature.reset();
    const QString& serverFile = m_choice.serverpatchfile;
    const QString& localFile = m_choice.localpatchfile;
    if (StepResult path = checkPackagePath(); !path.ok())
        return path;
    if (const auto problem = sharedFolderProblem(m_downloadFolder))
        return stopped(kPackageDownloadFailed, *problem);

    // The signature first: its trusted comment, which the publisher signed, must name this
    // entry before a byte of the package is fetched, and may give the package's exact size.
    DownloadOutcome signature =
        m_fetch(smallFile(signatureFileName(localFile), signatureFileName(serverFile), kMaxSignatureBytes));
    if (signature.cancelled)
        return stopped(kBadSignature, signature);
    if (!signature.ok)
        return stopped(kBadSignature,
                       QStringLiteral("Zum Update wurde keine Signatur gefunden (%1)").arg(signature.error),
                       signature.detail);
    CheckedSignature checked;
    PackageClaims claims;
    try {
        checked =
            checkSignatureFile(m_config.signaturschluessel, pendingContent(signature, kMaxSignatureBytes));
        claims = checkPackageClaims(checked.signature.trustedComment, m_config.anwendung, m_choice.sversion,
                                    serverFile);
    } catch (const platform::Error& e) {
        return stopped(kBadSignature, e);
    }
    FileRequest request{localFile, serverFile, m_config.hoechstgroesse, true, true, claims.size, 0700, {}};
    if (!checked.signature.prehashed) {
        // A legacy signature is checked over the whole file in memory: only up to a bound.
        const QString legacy = platform::signature::legacyTooLargeReason();
        if (claims.size && *claims.size > platform::signature::kMaxLegacySignedBytes)
            return stopped(kBadSignature, legacy);
        if (request.maxBytes > platform::signature::kMaxLegacySignedBytes) {
            request.maxBytes = platform::signature::kMaxLegacySignedBytes;
            request.tooLargeReason = legacy;
        }
    }
    DownloadOutcome package = m_fetch(request);
    if (!package.ok)
        return stopped(kPackageDownloadFailed, package);
    try {
        verifyPackage(checked, package.pending->tempPath(), package.digest);
    } catch (const platform::Error& e) {
        return stopped(kBadSignature, e);
    }
    if (StepResult published = publishPackage(package, signature); !published.ok())
        return published;
    m_signature = checked;
    return {};
}

StepResult UpdateRun::publishPackage(DownloadOutcome& package, DownloadOutcome& signature) {
    constexpr int kMaxNumber = 100;
    try {
        for (int n = 1; n <= kMaxNumber; ++n) {
            const QString name = numberedFileName(m_choice.localpatchfile, n);
            if (!package.pending->linkTo(name))
                continue;
            if (!signature.pending->linkTo(signatureFileName(name))) {
                package.pending->unlinkFrom(name);
                continue;
            }
            package.pending->dropTemporaryName();
            signature.pending->dropTemporaryName();
            m_choice.localpatchfile = name;
            return {};
        }
    } catch (const platform::Error& e) {
        return stopped(kPackageDownloadFailed, e);
    }
    return stopped(kPackageDownloadFailed,
                   QStringLiteral("Im Download-Ordner ist kein freier Name für \"%1\".")
                       .arg(lastPathComponent(m_choice.localpatchfile)));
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
    if (!m_signature)
        return stopped(kBadSignature, QStringLiteral("Es wurde noch kein geprüftes Update geladen."));
    // The package is started from a folder only the user can change, so nobody else can swap
    // it between this check and the start.
    if (const auto problem = sharedFolderProblem(m_downloadFolder))
        return stopped(kBadSignature, *problem);
    try {
        verifyPackage(*m_signature, m_choice.localpatchfile);
    } catch (const platform::Error& e) {
        return stopped(kBadSignature, e);
    }
    return {};
}

} // namespace updater
