// An add-on built only for the tests: it follows the contract exactly like the real add-ons
// (application object, callback, dispatch order) but opens no dialog, so the tests can watch the
// contract through dlopen. Window 1 fills the record and returns it; window 7 throws.
#include "addon-base/AddonRecord.h"
#include "addon-base/AddonUnit.h"
#include "addon-base/tavikbpldef.h"
#include "platform/core/Error.h"
#include "platform/data/CheckedCast.h"
#include "platform/data/Table.h"
#include "platform/widgets/AppStyler.h"
#include "platform/widgets/Application.h"

#include <QFile>

namespace testaddon {

void log(const QString& line);

void logFinalization(bool restored, bool released) {
    if (restored)
        log(QStringLiteral("restored"));
    if (released)
        log(QStringLiteral("released"));
    log(QStringLiteral("unloaded"));
}

// The entry unit's state; its destruction at unload is the unit finalisation.
struct Unit : tavik::AddonUnit {
    Unit() { setFinalizeObserver(&logFinalization); }
} unit;

class TMycommand final : public tavik::TInterfacedObject<tavik::IBPLInterface> {
public:
    QVariant showwindow(std::int32_t Windownumber, const QVariant& Value) override {
        const QVariant value = Value;
        QVariant result;
        if (Windownumber == 7)
            throw platform::Error(QStringLiteral("Fenster 7 ist kaputt."));
        if (Windownumber != 1)
            return result;
        tavik::TAddonRecord rec;
        tavik::fillLeadingFields(rec, unit.callback());
        platform::AppStyler* style = unit.callback().appstyler();
        return QStringList{rec.kennung,
                           rec.klassenstufe,
                           rec.Ort,
                           rec.Schule,
                           rec.Klassenlehrer,
                           rec.Schulleitung,
                           rec.zfaecherliste ? rec.zfaecherliste->join(',') : QString(),
                           QString::number(rec.taviktable->recordCount()),
                           style ? style->name() : QString(),
                           value.toString()};
    }
    QVariant run(std::int32_t, const QVariant&) override { return QString(); }

protected:
    tavik::TGUID interfaceId() const override { return tavik::IID_IBPLInterface; }
};

void log(const QString& line) {
    const QString path = qEnvironmentVariable("TAVIK_TESTADDON_LOG");
    if (path.isEmpty())
        return;
    QFile f(path);
    if (f.open(QIODevice::Append))
        f.write(line.toUtf8() + '\n');
}

} // namespace testaddon

TAVIK_ADDON_EXPORT tavik::IBPLInterface* protregister(platform::Application* aowner) {
    return testaddon::unit.protregister<testaddon::TMycommand>(aowner);
}

TAVIK_ADDON_EXPORT void setcallback(tavik::Icallback* Mycallback) {
    testaddon::unit.setcallback(Mycallback);
}

// For the tests only: the add-on's current application object.
TAVIK_ADDON_EXPORT platform::Application* testaddon_currentapp() {
    return &testaddon::unit.application();
}
