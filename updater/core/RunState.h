#pragma once

#include <QString>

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

} // namespace updater
