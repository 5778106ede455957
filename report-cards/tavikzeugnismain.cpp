// The entry unit of the report add-on Tavikwordzeugnis: the command object the host drives and
// the two contract exports.
#include "addon-base/AddonRecord.h"
#include "addon-base/AddonUnit.h"
#include "addon-base/tavikbpldef.h"
#include "platform/data/ClientDataSet.h"
#include "platform/widgets/Application.h"
#include "report-cards/tavikexcelform.h"
#include "report-cards/tavikzeugnistype.h"

#include <QScopeGuard>
#include <memory>

namespace tavikzeugnis {

// The entry unit's application objects and callback; the dialog is created with the current
// application object as owner.
tavik::AddonUnit unit;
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
        platform::Application& owner = unit.application();
        auto dialog = std::make_unique<Tfexcel>(owner, owner.dialogOwner());
        const auto clear = qScopeGuard([] { fexcel = nullptr; });
        fexcel = dialog.get();
        tavik::Icallback& cb = unit.callback();
        tavik::fillLeadingFields(record, cb);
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

} // namespace tavikzeugnis

TAVIK_ADDON_EXPORT tavik::IBPLInterface* protregister(platform::Application* aowner) {
    return tavikzeugnis::unit.protregister<tavikzeugnis::TMycommand>(aowner);
}

TAVIK_ADDON_EXPORT void setcallback(tavik::Icallback* Mycallback) {
    tavikzeugnis::unit.setcallback(Mycallback);
}
