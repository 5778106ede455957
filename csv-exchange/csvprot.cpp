// The entry unit of tavikcsvimex: the command object the host drives (window 1: export,
// window 2: import) and the two exported contract functions.
#include "addon-base/tavikbpldef.h"
#include "csv-exchange/Tavikcsvexport.h"
#include "csv-exchange/Tavikcsvtype.h"
#include "csv-exchange/tavikascciimport.h"
#include "platform/data/CheckedCast.h"
#include "platform/data/Table.h"
#include "platform/widgets/AppStyler.h"
#include "platform/widgets/Application.h"

#include <memory>

namespace tavikcsvimex {

// The application object that was current before protregister installed the host's.
platform::Application* app = nullptr;
// The add-on's current application object: every dialog is created with it as owner.
platform::Application* currentApplication = &platform::defaultApplication();
tavik::Icallback* Mycallbackinterface = nullptr;

Tfrmexport* frmexport = nullptr;
TAsciiimport* Asciiimport = nullptr;

namespace {

// Record fields 1 to 9 from the callback, in the contract's order.
void fillRecord(Tcsvrec& rec, tavik::Icallback& cb, dialogframes::TMetroBasicdialog& form) {
    using tavik::TinfoCommand;
    rec.kennung = cb.Info(TinfoCommand::TI_Kennung);
    rec.klassenstufe = cb.Info(TinfoCommand::TI_Klassenstufe);
    rec.Ort = cb.Info(TinfoCommand::TI_Ort);
    rec.Schule = cb.Info(TinfoCommand::TI_Schule);
    rec.Klassenlehrer = cb.Info(TinfoCommand::TI_Klassenlehrer);
    rec.Schulleitung = cb.Info(TinfoCommand::TI_Schulleitung);
    rec.zfaecherliste = cb.stringlisten(tavik::Tstringlisten::TSTR_Zeugnis);
    rec.database = cb.database();
    rec.taviktable =
        &platform::data::checkedCast<platform::data::Table>(cb.table(tavik::TDBTables::TDB_TavikTable));
    // The host's style, given to the dialog before the record is copied.
    form.Metrodlgformstyler().setAppStyle(cb.appstyler());
    form.applyStyle();
}

template <class Form> struct FormVariable {
    Form*& variable;
    ~FormVariable() { variable = nullptr; }
};

} // namespace

class TMycommand final : public tavik::TInterfacedObject<tavik::IBPLInterface> {
public:
    QVariant showwindow(std::int32_t Windownumber, const QVariant& Value) override {
        const QVariant value = Value; // held for the duration of the call
        QVariant result;              // stays empty
        Tcsvrec rec;
        switch (Windownumber) {
        case 1: {
            auto form = std::make_unique<Tfrmexport>(*currentApplication);
            frmexport = form.get();
            FormVariable<Tfrmexport> reset{frmexport};
            fillRecord(rec, *Mycallbackinterface, *form);
            form->setdaten(rec);
            form->execute();
            break;
        }
        case 2: {
            auto form = std::make_unique<TAsciiimport>(*currentApplication);
            Asciiimport = form.get();
            FormVariable<TAsciiimport> reset{Asciiimport};
            fillRecord(rec, *Mycallbackinterface, *form);
            form->setdaten(rec);
            form->execute();
            break;
        }
        default:
            break;
        }
        return result;
    }

    QVariant run(std::int32_t, const QVariant&) override { return QString(); }

protected:
    tavik::TGUID interfaceId() const override { return tavik::IID_IBPLInterface; }
};

namespace {

// Unit finalisation: the add-on's own application object again, the callback released.
struct Finalization {
    ~Finalization() {
        if (app) {
            currentApplication = app;
            app = nullptr;
        }
        if (Mycallbackinterface) {
            Mycallbackinterface->release();
            Mycallbackinterface = nullptr;
        }
    }
} finalization;

} // namespace

} // namespace tavikcsvimex

TAVIK_ADDON_EXPORT tavik::IBPLInterface* protregister(platform::Application* aowner) {
    tavikcsvimex::app = tavikcsvimex::currentApplication;
    tavikcsvimex::currentApplication = aowner;
    auto* command = new tavikcsvimex::TMycommand;
    command->addRef();
    return command;
}

TAVIK_ADDON_EXPORT void setcallback(tavik::Icallback* Mycallback) {
    if (Mycallback)
        Mycallback->addRef();
    if (tavikcsvimex::Mycallbackinterface)
        tavikcsvimex::Mycallbackinterface->release();
    tavikcsvimex::Mycallbackinterface = Mycallback;
}
