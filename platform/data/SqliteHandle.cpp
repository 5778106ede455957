#include "platform/data/SqliteHandle.h"

#include "platform/data/Connection.h"
#include "platform/data/Table.h"

#include <QSqlDriver>

namespace platform::data {

sqlite3* sqliteHandleOf(const Table& table) {
    const QSqlDatabase db = table.connection().database();
    if (!db.driver() || db.driverName() != QLatin1String("QSQLITE"))
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    for (const auto& def : table.fieldDefs()) {
        const QString n = def.name.toLower();
        // A column of that name would hide the row id and with it the record order.
        if (n == QLatin1String("rowid") || n == QLatin1String("_rowid_") || n == QLatin1String("oid"))
            return nullptr;
    }
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace platform::data
