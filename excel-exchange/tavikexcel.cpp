// The entry unit of the add-on tavikexcelimex: the contract exports protregister and
// setcallback, the command object and the unit's finalisation. Window 1 is the export dialog,
// window 2 the import dialog; every other number and every run does nothing.
#include "addon-base/AddonRecord.h"
#include "addon-base/AddonUnit.h"
#include "addon-base/tavikbpldef.h"
#include "excel-exchange/tavikexcelform.h"
#include "excel-exchange/tavikexcelimportform.h"
#include "excel-exchange/tavikexceltype.h"
#include "platform/widgets/Application.h"

#include <QScopeGuard>
#include <memory>

namespace tavikexcelimex {

// The entry unit's application objects and callback; every dialog is created with the
// current application object as owner.
tavik::AddonUnit unit;

namespace {

// Fields 1 to 9 of the record, in the order of the contract.
Texcelrec fillRecord() {
    Texcelrec rec;
    tavik::fillLeadingFields(rec, unit.callback());
    return rec;
}

// Shows the dialog; returns what it reports to the host when it has closed (the import's last
// summary, empty when nothing was imported).
template <class Dialog> QString doshowform(Dialog*& slot) {
    auto dialog = std::make_unique<Dialog>(unit.application());
    // The unit's dialog variable names the dialog for the time it lives.
    slot = dialog.get();
    const auto clear = qScopeGuard([&slot] { slot = nullptr; });
    dialog->setDaten(fillRecord());
    dialog->Metrodlgformstyler().setAppStyle(unit.callback().appstyler());
    dialog->applyStyle();
    dialog->execute();
    if constexpr (requires { dialog->lastSummary(); })
        return dialog->lastSummary();
    return QString();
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
            // The host shows the summary of the last import in its status bar.
            result = doshowform<TFexcelim>(Fexcelim);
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

} // namespace

} // namespace tavikexcelimex

TAVIK_ADDON_EXPORT tavik::IBPLInterface* protregister(platform::Application* aowner) {
    return tavikexcelimex::unit.protregister<tavikexcelimex::TMycommand>(aowner);
}

TAVIK_ADDON_EXPORT void setcallback(tavik::Icallback* Mycallback) {
    tavikexcelimex::unit.setcallback(Mycallback);
}
