#pragma once

#include "updater/core/FileDownload.h"
#include "updater/core/RunState.h"
#include "updater/core/UpdConfig.h"
#include "updater/core/Version.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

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
    qint64 maxBytes = -1;     // a larger body fails the download (-1: no limit)
    bool keepPending = false; // see DownloadJob::keepPending
    bool hash = false;        // see DownloadJob::hash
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

    // Names the local files: the update information below `tempFolder` under the last part of
    // its configured name, the package below `downloadFolder`. A refused "Updateinfo" name
    // stops the next step.
    void prepare(const QString& tempFolder, const QString& downloadFolder);
    StepResult loadInfo();
    StepResult checkVersions();
    // Downloads the package into a private file, hashing it as it arrives, then its signature,
    // checks the package against it (a prehashed signature against that hash, without reading
    // the file again) and only then puts both under their names, the package with its run bits.
    // A failure or a cancel leaves neither file.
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
    const VersionChoice& choice() const { return m_choice; }

private:
    UpdConfig m_config;
    QString m_installed;
    Fetch m_fetch;
    QString m_downloadFolder;
    QString m_localInfoFile;
    QString m_infoNameProblem;
    VersionChoice m_choice;
    QByteArray m_signature;
};

} // namespace updater
