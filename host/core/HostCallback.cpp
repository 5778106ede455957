/*
 * Answers an add-on's requests for the open class from the ClassDatabase in m_db. The pointers
 * handed out lead to objects the host keeps, so the add-on must not delete them, and a table or
 * list that is not offered gives nullptr.
 */
#include "host/core/HostCallback.h"

#include "addon-base/TemplateSlots.h"
#include "host/core/ClassDatabase.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Table.h"

namespace host {

using tavik::TDBTables;
using tavik::TinfoCommand;

// The settings key that lists the report templates (section "Einstellungen").
QString HostCallback::filename() {
    return tavik::kSettingsKey;
}

QString HostCallback::Info(TinfoCommand command) {
    const ClassInfo info = m_db.info();
    switch (command) {
    case TinfoCommand::TI_Kennung:
        return info.kennung;
    case TinfoCommand::TI_Klassenstufe:
        return info.klassenstufe;
    case TinfoCommand::TI_Ort:
        return info.ort;
    case TinfoCommand::TI_Schule:
        return info.schule;
    case TinfoCommand::TI_Klassenlehrer:
        return info.klassenlehrer;
    case TinfoCommand::TI_Schulleitung:
        return info.schulleitung;
    }
    return {};
}

platform::data::Connection* HostCallback::database() {
    return &m_db.connection();
}

platform::data::DataSet* HostCallback::table(TDBTables which) {
    if (which == TDBTables::TDB_TavikTable)
        return &m_db.pupils();
    return nullptr;
}

// Each request reloads the same dataset, so a pointer from an earlier call sees the new rows too.
platform::data::ClientDataSet* HostCallback::ClientTable(TDBTables which) {
    if (which == TDBTables::TDB_TavikZeugnis)
        return &m_db.reportData();
    return nullptr;
}

QStringList* HostCallback::stringlisten(tavik::Tstringlisten which) {
    if (which == tavik::Tstringlisten::TSTR_Zeugnis) {
        // Picks up changes made in the Faecher table; edits made only in the returned list are
        // lost at the next request.
        m_db.reload();
        return &m_db.subjects();
    }
    return nullptr;
}

platform::AppStyler* HostCallback::appstyler() {
    return &m_style;
}

} // namespace host
