// The entry unit of the add-on tavikexcelimex: the contract exports protregister and
// setcallback, the command object and the unit's finalisation. Window 1 is the export dialog,
// window 2 the import dialog; every other number and every run does nothing.
#include "addon-base/tavikbpldef.h"
#include "excel-exchange/tavikexcelform.h"
#include "excel-exchange/tavikexcelimportform.h"
#include "excel-exchange/tavikexceltype.h"
#include "platform/data/CheckedCast.h"
#include "platform/data/Table.h"
#include "platform/widgets/Application.h"

#include <memory>

namespace tavikexcelimex {

// The application object that was current before protregister, and the current one: every
// dialog is created with the current one as owner.
platform::Application* app = nullptr;
platform::Application* currentApplication = &platform::defaultApplication();
tavik::Icallback* Mycallbackinterface = nullptr;

namespace {

// Sets a unit's dialog variable for the time the dialog lives.
template <class Dialog> class CurrentDialog {
public:
    CurrentDialog(Dialog*& slot, Dialog* dialog) : m_slot(slot) { m_slot = dialog; }
    ~CurrentDialog() { m_slot = nullptr; }

private:
    Dialog*& m_slot;
};

// Fields 1 to 9 of the record, in the order of the contract.
Texcelrec fillRecord() {
    Texcelrec rec;
    rec.kennung = Mycallbackinterface->Info(tavik::TinfoCommand::TI_Kennung);
    rec.klassenstufe = Mycallbackinterface->Info(tavik::TinfoCommand::TI_Klassenstufe);
    rec.Ort = Mycallbackinterface->Info(tavik::TinfoCommand::TI_Ort);
    rec.Schule = Mycallbackinterface->Info(tavik::TinfoCommand::TI_Schule);
    rec.Klassenlehrer = Mycallbackinterface->Info(tavik::TinfoCommand::TI_Klassenlehrer);
    rec.Schulleitung = Mycallbackinterface->Info(tavik::TinfoCommand::TI_Schulleitung);
    rec.zfaecherliste = Mycallbackinterface->stringlisten(tavik::Tstringlisten::TSTR_Zeugnis);
    rec.database = Mycallbackinterface->database();
    rec.taviktable = &platform::data::checkedCast<platform::data::Table>(
        Mycallbackinterface->table(tavik::TDBTables::TDB_TavikTable));
    return rec;
}

template <class Dialog> void doshowform(Dialog*& slot) {
    auto dialog = std::make_unique<Dialog>(*currentApplication);
    CurrentDialog<Dialog> current(slot, dialog.get());
    dialog->setDaten(fillRecord());
    dialog->Metrodlgformstyler().setAppStyle(Mycallbackinterface->appstyler());
    dialog->applyStyle();
    dialog->execute();
}

class TMycommand final : public tavik::TInterfacedObject<tavik::IBPLInterface> {
public:
    QVariant showwindow(std::int32_t Windownumber, const QVariant& Value) override {
        const QVariant value = Value; // held for the duration of the call
        QVariant result = QString();
        switch (Windownumber) {
        case 1:
            doshowform<Tfexcel>(fexcel);
            break;
        case 2:
            doshowform<TFexcelim>(Fexcelim);
            break;
        default:
            break;
        }
        return result;
    }
    QVariant run(std::int32_t, const QVariant&) override { return QString(); }

protected:
    tavik::TGUID interfaceId() const override { return tavik::IID_IBPLInterface; }
};

// Unit finalisation: reinstate the add-on's own application object, release the callback.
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

} // namespace tavikexcelimex

TAVIK_ADDON_EXPORT tavik::IBPLInterface* protregister(platform::Application* aowner) {
    tavikexcelimex::app = tavikexcelimex::currentApplication;
    tavikexcelimex::currentApplication = aowner;
    auto* command = new tavikexcelimex::TMycommand;
    command->addRef();
    return command;
}

TAVIK_ADDON_EXPORT void setcallback(tavik::Icallback* Mycallback) {
    if (Mycallback)
        Mycallback->addRef();
    if (tavikexcelimex::Mycallbackinterface)
        tavikexcelimex::Mycallbackinterface->release();
    tavikexcelimex::Mycallbackinterface = Mycallback;
}
