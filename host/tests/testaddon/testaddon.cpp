// An add-on built only for the tests: it follows the contract exactly like the real add-ons
// (application object, callback, dispatch order) but opens no dialog, so the tests can watch the
// contract through dlopen. Window 1 fills the record and returns it; window 7 throws.
#include "addon-base/tavikbpldef.h"
#include "platform/core/Error.h"
#include "platform/data/CheckedCast.h"
#include "platform/data/Table.h"
#include "platform/widgets/AppStyler.h"
#include "platform/widgets/Application.h"

#include <QFile>

namespace testaddon {

platform::Application* app = nullptr;
platform::Application* currentApplication = &platform::defaultApplication();
tavik::Icallback* Mycallbackinterface = nullptr;

class TMycommand final : public tavik::TInterfacedObject<tavik::IBPLInterface> {
public:
    QVariant showwindow(std::int32_t Windownumber, const QVariant& Value) override {
        const QVariant value = Value;
        QVariant result;
        if (Windownumber == 7)
            throw platform::Error(QStringLiteral("Fenster 7 ist kaputt."));
        if (Windownumber != 1)
            return result;
        QStringList record;
        for (int i = 0; i <= 5; ++i)
            record << Mycallbackinterface->Info(static_cast<tavik::TinfoCommand>(i));
        QStringList* subjects = Mycallbackinterface->stringlisten(tavik::Tstringlisten::TSTR_Zeugnis);
        Mycallbackinterface->database();
        platform::data::Table& table = platform::data::checkedCast<platform::data::Table>(
            Mycallbackinterface->table(tavik::TDBTables::TDB_TavikTable));
        platform::AppStyler* style = Mycallbackinterface->appstyler();
        record << (subjects ? subjects->join(',') : QString()) << QString::number(table.recordCount())
               << (style ? style->name() : QString()) << value.toString();
        return record;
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

// Unit finalisation: reinstate the add-on's own application object, release the callback.
struct Finalization {
    ~Finalization() {
        if (app) {
            currentApplication = app;
            app = nullptr;
            log(QStringLiteral("restored"));
        }
        if (Mycallbackinterface) {
            Mycallbackinterface->release();
            Mycallbackinterface = nullptr;
            log(QStringLiteral("released"));
        }
        log(QStringLiteral("unloaded"));
    }
} finalization;

} // namespace testaddon

TAVIK_ADDON_EXPORT tavik::IBPLInterface* protregister(platform::Application* aowner) {
    testaddon::app = testaddon::currentApplication;
    testaddon::currentApplication = aowner;
    auto* command = new testaddon::TMycommand;
    command->addRef();
    return command;
}

TAVIK_ADDON_EXPORT void setcallback(tavik::Icallback* Mycallback) {
    if (Mycallback)
        Mycallback->addRef();
    if (testaddon::Mycallbackinterface)
        testaddon::Mycallbackinterface->release();
    testaddon::Mycallbackinterface = Mycallback;
}

// For the tests only: the add-on's current application object.
TAVIK_ADDON_EXPORT platform::Application* testaddon_currentapp() {
    return testaddon::currentApplication;
}
