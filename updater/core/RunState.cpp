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
    default:
        return {};
    }
}

QString missingConfigText() {
    return QStringLiteral("Eine für das Autoupdate benötigte Datei konnte nicht gefunden werden");
}

QString updateLoadedText() {
    return QStringLiteral("Laden des Updates erfolgreich\n\rZur Durchführung bitte Update - Button drücken");
}

QString startFailedText() {
    return QStringLiteral("Das Update konnte nicht gestartet werden");
}

bool ledCheckedAfterTick(int tag, int blinkingStep, bool checkedNow) {
    if (tag == blinkingStep)
        return !checkedNow;
    return tag < blinkingStep;
}

} // namespace updater
