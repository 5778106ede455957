#include "addon-base/DemoImportTarget.h"

#include "addon-base/tavikbpldef.h"
#include "addon-base/tavikcli.h"
#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"

#include <QDir>
#include <QFile>

namespace tavik::cli {

DemoImportTarget::DemoImportTarget(Context& ctx, const QString& dbPath, const QString& outDir,
                                   const QString& copyName) {
    Icallback* source = ctx.openClass(dbPath);
    if (source->database()->backend() == platform::data::Backend::Postgres) {
        m_callback = source;
        m_takeBack = true;
        m_shown = QStringLiteral("die Klasse auf dem Schulserver");
        m_callback->database()->beginTrans();
        return;
    }
    const QString copy = QDir(outDir).filePath(copyName);
    QFile::remove(copy);
    if (!QFile::copy(dbPath, copy))
        throw platform::Error(
            QStringLiteral("Die Klassendatei kann nicht nach \"%1\" kopiert werden.").arg(copy));
    m_callback = ctx.openClass(copy);
    m_shown = QDir::toNativeSeparators(copy);
}

DemoImportTarget::~DemoImportTarget() {
    if (!m_takeBack)
        return;
    try {
        m_callback->database()->rollbackTrans();
        if (auto* table = dynamic_cast<platform::data::Table*>(m_callback->table(TDBTables::TDB_TavikTable)))
            table->refresh();
    } catch (const platform::Error&) {
        // The connection is gone: the server has taken the transaction back itself.
    }
}

} // namespace tavik::cli
