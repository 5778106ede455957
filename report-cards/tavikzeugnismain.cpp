// The entry unit of the report add-on Tavikwordzeugnis: the command object the host drives and
// the two contract exports.
#include "addon-base/tavikbpldef.h"
#include "platform/data/CheckedCast.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Table.h"
#include "platform/widgets/Application.h"
#include "report-cards/tavikexcelform.h"
#include "report-cards/tavikzeugnistype.h"

#include <memory>

namespace tavikzeugnis {

platform::Application* app = nullptr;
platform::Application* currentApplication = &platform::defaultApplication();
tavik::Icallback* Mycallbackinterface = nullptr;
// The report data workbook dialog while it is shown.
Tfexcel* fexcel = nullptr;

class TMycommand final : public tavik::TInterfacedObject<tavik::IBPLInterface> {
public:
    QVariant showwindow(std::int32_t Windownumber, const QVariant& Value) override {
        const QVariant value = Value;
        QVariant result = QString();
        if (Windownumber != 1)
            return result;
        TZeugnisrec record;
        platform::Application& owner = *currentApplication;
        auto dialog = std::make_unique<Tfexcel>(owner, owner.dialogOwner());
        struct Clear {
            ~Clear() { fexcel = nullptr; }
        } clear;
        fexcel = dialog.get();
        tavik::Icallback& cb = *Mycallbackinterface;
        record.kennung = cb.Info(tavik::TinfoCommand::TI_Kennung);
        record.klassenstufe = cb.Info(tavik::TinfoCommand::TI_Klassenstufe);
        record.Ort = cb.Info(tavik::TinfoCommand::TI_Ort);
        record.Schule = cb.Info(tavik::TinfoCommand::TI_Schule);
        record.Klassenlehrer = cb.Info(tavik::TinfoCommand::TI_Klassenlehrer);
        record.Schulleitung = cb.Info(tavik::TinfoCommand::TI_Schulleitung);
        record.zfaecherliste = cb.stringlisten(tavik::Tstringlisten::TSTR_Zeugnis);
        record.database = cb.database();
        record.taviktable =
            &platform::data::checkedCast<platform::data::Table>(cb.table(tavik::TDBTables::TDB_TavikTable));
        record.ZTable = cb.ClientTable(tavik::TDBTables::TDB_TavikZeugnis);
        record.Filename = cb.filename();
        dialog->setdaten(record);
        dialog->setWindowTitle(value.toString() + QStringLiteral(" - Zeugnis Export"));
        dialog->execute();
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

} // namespace tavikzeugnis

TAVIK_ADDON_EXPORT tavik::IBPLInterface* protregister(platform::Application* aowner) {
    tavikzeugnis::app = tavikzeugnis::currentApplication;
    tavikzeugnis::currentApplication = aowner;
    auto* command = new tavikzeugnis::TMycommand;
    command->addRef();
    return command;
}

TAVIK_ADDON_EXPORT void setcallback(tavik::Icallback* Mycallback) {
    if (Mycallback)
        Mycallback->addRef();
    if (tavikzeugnis::Mycallbackinterface)
        tavikzeugnis::Mycallbackinterface->release();
    tavikzeugnis::Mycallbackinterface = Mycallback;
}
