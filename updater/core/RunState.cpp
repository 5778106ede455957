#include "updater/core/RunState.h"

namespace updater {

QString stopReasonText(int abstatus) {
    switch (abstatus) {
    case kInfoDownloadFailed:
        return QStringLiteral("Laden der Versionsinformationen fehlgeschlagen");
    case kPackageDownloadFailed:
        return QStringLiteral("Laden des Updatefiles fehlgeschlagen");
    case kNoSections:
        return QStringLiteral("Keine Updates vorhanden");
    case kNoSectionForVersion:
        return QStringLiteral("Für diese Version existieren keine Updates");
    case kNoEntriesForVersion:
        return QStringLiteral("Für diese Version sind keine Updates gelistet");
    case kBadSignature:
        return QStringLiteral("Das Update ist nicht gültig signiert");
    case kCancelled:
        return QStringLiteral("Download abgebrochen");
    case kBadInfoSignature:
        return QStringLiteral("Die Updateinformation ist nicht gültig signiert");
    case kInfoOutdated:
        return QStringLiteral("Die Updateinformation des Servers ist veraltet");
    case kNoNewerVersion:
        return QStringLiteral("Es gibt keine neuere Version.");
    default:
        return {};
    }
}

QString missingConfigText() {
    return QStringLiteral("Eine für das Autoupdate benötigte Datei konnte nicht gefunden werden");
}

QString updateLoadedText() {
    // A line feed alone: a carriage return after it would show as a blank at the start of the
    // second line.
    return QStringLiteral("Laden des Updates erfolgreich\nZur Durchführung bitte Update - Button drücken");
}

QString startFailedText() {
    return QStringLiteral("Das Update konnte nicht gestartet werden");
}

bool ledCheckedAfterTick(int tag, int blinkingStep, bool checkedNow) {
    if (tag == blinkingStep)
        return !checkedNow;
    return tag < blinkingStep;
}

int stepOfStop(int abstatus) {
    switch (abstatus) {
    case kInfoDownloadFailed:
    case kBadInfoSignature:
    case kInfoOutdated:
        return 2;
    case kNoNewerVersion:
    case kNoSections:
    case kNoSectionForVersion:
    case kNoEntriesForVersion:
        return 3;
    case kPackageDownloadFailed:
    case kBadSignature:
        return 4;
    default:
        return 0;
    }
}

std::array<bool, 4> ledsAfterRun(int abstatus, int stepInProgress) {
    std::array<bool, 4> leds{true, true, true, true};
    if (abstatus == kNoStop)
        return leds;
    const int failed = stepOfStop(abstatus) != 0 ? stepOfStop(abstatus) : stepInProgress;
    for (int tag = 1; tag <= 4; ++tag)
        leds[static_cast<std::size_t>(tag - 1)] = tag < failed;
    return leds;
}

} // namespace updater
