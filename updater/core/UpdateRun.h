#pragma once

#include "updater/core/FileDownload.h"
#include "updater/core/PackageCheck.h"
#include "updater/core/RunState.h"
#include "updater/core/UpdConfig.h"
#include "updater/core/Version.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace updater {

class StartedPackage;

// The update information file is a short list, a signature a few lines; larger answers are
// not such files.
inline constexpr qint64 kMaxUpdateInfoBytes = 4 << 20;
inline constexpr qint64 kMaxSignatureBytes = 64 << 10;

// The outcome of one step of a run.
struct StepResult {
    int stop = kNoStop; // StopReason; kNoStop when the step went through
    QString message;    // the German reason below the stop reason's text; may be empty
    QString detail;     // for developers: the info line's tooltip, the command's error output

    bool ok() const { return stop == kNoStop; }
    // The stop reason's text and, on a line of its own, the message.
    QString text() const;
};

// One file the run asks the server for.
struct FileRequest {
    QString localFile;
    QString serverFile;
    qint64 maxBytes = -1;             // a larger body fails the download (-1: no limit)
    bool keepPending = false;         // see DownloadJob::keepPending
    bool hash = false;                // see DownloadJob::hash
    std::optional<qint64> exactBytes; // see DownloadJob::exactBytes
    unsigned fileMode = 0600;         // see DownloadJob::fileMode
    QString tooLargeReason;           // see DownloadJob::tooLargeReason
};

// The download of a request as configured: address, proxy, time-outs. The caller adds its own
// progress and cancel.
DownloadJob downloadJob(const UpdConfig& config, const QString& proxySetting, const FileRequest& request);

// Runs the download of a request; the window hands it to its worker thread, the command line
// runs it in place.
using Fetch = std::function<DownloadOutcome(const FileRequest&)>;

// The steps of an update run in their order: prepare, load the update information, choose the
// version, load and check the package. Each step returns why it stopped; the caller runs the
// next step only after one that went through and shows what the steps return.
class UpdateRun {
public:
    UpdateRun(UpdConfig config, QString installedVersion, Fetch fetch);

    // Asked while the update information is read (checkVersions); true stops the step as
    // cancelled.
    void setCancelCheck(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }

    // Names the local files: the update information below `privateFolder` (a folder only the
    // user can enter) under the last part of its configured name, the package below
    // `downloadFolder`. A refused "Updateinfo" name stops the next step.
    void prepare(const QString& privateFolder, const QString& downloadFolder);
    // Downloads the update information and its signature, checks the signature against the
    // publisher's keys, the trusted comment against this application and file and the
    // publication time against the newest one accepted before and the validity, and only then
    // keeps the information (in memory for the next step, and as the local file) and records
    // its time.
    StepResult loadInfo();
    // Reads the checked update information (off the window's thread: it may be large) and
    // chooses the version; never one that is not newer than the installed version.
    StepResult checkVersions();
    // Downloads the package's signature first and checks it and its trusted comment against
    // the chosen entry (application, version, package path; the size, if it is given, bounds
    // the download exactly), then the package into an exclusive file, hashing it as it
    // arrives, checks it against the signature (a prehashed signature against that hash,
    // without reading the file again) and only then gives both their names in the download
    // folder, which must be the user's own. An existing file is never replaced: a taken name
    // gets a number ("setup (2).sh"). A failure or a cancel leaves no file.
    StepResult loadPackage();
    // The chosen package path (refused: absolute, "..", a drive; see packagePathProblem).
    StepResult checkPackagePath() const;
    // The package on disk against the signature of this run, right before it is started.
    StepResult checkBeforeStart() const;
    // Starts the checked package with "/UPDATE" as a process of its own (argument vector, no
    // shell); with "Wartenaufsetup" it waits for its end. Throws platform::Error when it cannot
    // be started.
    std::shared_ptr<const StartedPackage> startPackage() const;

    const UpdConfig& config() const { return m_config; }
    const QString& localInfoFile() const { return m_localInfoFile; }
    // After loadPackage, localpatchfile is where the checked package lies.
    const VersionChoice& choice() const { return m_choice; }
    // The address of a file in the server folder, with the scheme the configuration allows.
    QString address(const QString& serverFile) const;

private:
    StepResult publishPackage(DownloadOutcome& package, DownloadOutcome& signature);

    UpdConfig m_config;
    QString m_installed;
    Fetch m_fetch;
    std::function<bool()> m_cancelled;
    QString m_downloadFolder;
    QString m_localInfoFile;
    QString m_infoNameProblem;
    QByteArray m_info; // the checked update information
    VersionChoice m_choice;
    std::optional<CheckedSignature> m_signature; // of the package of this run
};

// Names for a downloaded file that is not to replace an existing one: "setup.sh", then
// "setup (2).sh", "setup (3).sh", ... (n counts from 1).
QString numberedFileName(const QString& path, int n);

} // namespace updater
