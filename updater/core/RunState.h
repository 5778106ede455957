#pragma once

#include <QString>
#include <array>

namespace updater {

// The states of the main window; a run goes Preparing -> LoadingInfo -> CheckingVersions ->
// LoadingUpdate -> UpdateLoaded, or ends in RunFailed from any of its steps.
enum class RunState {
    NoKonfig,
    Ready,
    Preparing,
    LoadingInfo,
    CheckingVersions,
    LoadingUpdate,
    UpdateLoaded,
    RunFailed,
    UpdateStarted,
};

// Why a run stopped (abstatus).
enum StopReason : int {
    kNoStop = 0,
    kInfoDownloadFailed = 1,
    kPackageDownloadFailed = 2,
    kNoSections = 3,
    kNoSectionForVersion = 4,
    kNoEntriesForVersion = 5,
    kBadSignature = 6,
    kCancelled = 7,        // the user ended a download
    kBadInfoSignature = 8, // the update information is not validly signed for this installation
    kInfoOutdated = 9,     // older than one accepted before, or than its validity
    kNoNewerVersion = 10,  // the chosen version is not newer than the installed one
};

// The text of the info line for a stop reason; empty for 0 and unknown numbers.
QString stopReasonText(int abstatus);

// Texts of the info line.
QString missingConfigText();
QString updateLoadedText(); // two lines
QString startFailedText();

// The LED rule applied on every tick of the LED timer: the LED of the step in progress
// (`tag` == `blinkingStep`) toggles; the LEDs of finished steps are on, those of later steps off.
bool ledCheckedAfterTick(int tag, int blinkingStep, bool checkedNow);

// The step (1 to 4, the tag of its LED) a stop reason belongs to: 2 the update information, 3
// the version check, 4 the package and its signature; 0 for kNoStop and for a reason that
// belongs to whichever step was running (kCancelled).
int stepOfStop(int abstatus);

// The LEDs 1 to 4 at the end of a run. After a run that went through all are on. After a stop
// the LED of the failed step is off (red) and the others follow the LED rule: the steps before
// it on, the later ones off. `stepInProgress` names the failed step when the reason does not.
std::array<bool, 4> ledsAfterRun(int abstatus, int stepInProgress);

// What the info line tells, which sets its colour: red is for failures only.
enum class InfoTone {
    Neutral, // a step in progress ("Bereite Update vor", "Lade Update")
    Working, // the package is being started ("Update wird ausgeführt")
    Success, // "Laden des Updates erfolgreich", "Update ausgeführt"
    Failure, // a stop reason, a refused or failed start
};

} // namespace updater
