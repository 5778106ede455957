// The entry unit of tavikcsvimex: the command object the host drives (window 1: export,
// window 2: import) and the two exported contract functions.
#include "addon-base/AddonRecord.h"
#include "addon-base/AddonUnit.h"
#include "addon-base/tavikbpldef.h"
#include "csv-exchange/Tavikcsvexport.h"
#include "csv-exchange/Tavikcsvtype.h"
#include "csv-exchange/tavikascciimport.h"
#include "platform/widgets/AppStyler.h"
#include "platform/widgets/Application.h"

#include <QScopeGuard>
#include <memory>

namespace tavikcsvimex {

// The entry unit's application objects and callback; every dialog is created with the
// current application object as owner.
tavik::AddonUnit unit;

Tfrmexport* frmexport = nullptr;
TAsciiimport* Asciiimport = nullptr;

namespace {

// Record fields 1 to 9 from the callback, in the contract's order.
void fillRecord(Tcsvrec& rec, tavik::Icallback& cb, dialogframes::TMetroBasicdialog& form) {
    tavik::fillLeadingFields(rec, cb);
    // The host's style, given to the dialog before the record is copied.
    form.Metrodlgformstyler().setAppStyle(cb.appstyler());
    form.applyStyle();
}

} // namespace

class TMycommand final : public tavik::TInterfacedObject<tavik::IBPLInterface> {
public:
    QVariant showwindow(std::int32_t Windownumber, const QVariant& Value) override {
        const QVariant value = Value; // held for the duration of the call
        QVariant result;              // stays empty
        Tcsvrec rec;
        switch (Windownumber) {
        case 1: {
            auto form = std::make_unique<Tfrmexport>(unit.application());
            frmexport = form.get();
            const auto reset = qScopeGuard([] { frmexport = nullptr; });
            fillRecord(rec, unit.callback(), *form);
            form->setdaten(rec);
            form->execute();
            break;
        }
        case 2: {
            auto form = std::make_unique<TAsciiimport>(unit.application());
            Asciiimport = form.get();
            const auto reset = qScopeGuard([] { Asciiimport = nullptr; });
            fillRecord(rec, unit.callback(), *form);
            form->setdaten(rec);
            form->execute();
            // The host shows what the import appended in its status bar.
            if (!form->lastSummary().isEmpty())
                result = form->lastSummary();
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

} // namespace tavikcsvimex

TAVIK_ADDON_EXPORT tavik::IBPLInterface* protregister(platform::Application* aowner) {
    return tavikcsvimex::unit.protregister<tavikcsvimex::TMycommand>(aowner);
}

TAVIK_ADDON_EXPORT void setcallback(tavik::Icallback* Mycallback) {
    tavikcsvimex::unit.setcallback(Mycallback);
}
