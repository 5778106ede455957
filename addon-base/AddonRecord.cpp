#include "addon-base/AddonRecord.h"

#include "addon-base/tavikbpldef.h"
#include "platform/data/CheckedCast.h"
#include "platform/data/Table.h"

namespace tavik {

void fillLeadingFields(TAddonRecord& record, Icallback& callback) {
    record.kennung = callback.Info(TinfoCommand::TI_Kennung);
    record.klassenstufe = callback.Info(TinfoCommand::TI_Klassenstufe);
    record.Ort = callback.Info(TinfoCommand::TI_Ort);
    record.Schule = callback.Info(TinfoCommand::TI_Schule);
    record.Klassenlehrer = callback.Info(TinfoCommand::TI_Klassenlehrer);
    record.Schulleitung = callback.Info(TinfoCommand::TI_Schulleitung);
    record.zfaecherliste = callback.stringlisten(Tstringlisten::TSTR_Zeugnis);
    record.database = callback.database();
    record.taviktable =
        &platform::data::checkedCast<platform::data::Table>(callback.table(TDBTables::TDB_TavikTable));
}

} // namespace tavik
