#include "host/editor/ClassEditor.h"

#include "addon-base/PupilValues.h"
#include "host/core/ClassDatabase.h"
#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "platform/data/FieldConversion.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

namespace host {

using platform::Error;
using platform::data::Connection;
using platform::data::FieldDef;
using platform::data::FieldType;

namespace {

const QString kPupils = QStringLiteral("Namen");
const QString kReport = QString::fromLatin1(ClassDatabase::kReportTable);
const QString kPromoted = QStringLiteral("Versetzt");
const QString kSubjects = QStringLiteral("Faecher");
// The key of every class table, on SQLite and on PostgreSQL alike.
const QString kKey = QStringLiteral("\"Nummer\"");

QString q(const QString& identifier) {
    return Connection::quoteIdentifier(identifier);
}

// Name and first name as the report table compares them: a missing value is an empty text.
QString key(const QVariant& name, const QVariant& firstName) {
    return name.toString() + QChar(0) + firstName.toString();
}

bool isLockError(const Error& e, const QString& sqlState) {
    const QString all = e.message() + e.detail();
    return sqlState == QLatin1String("55P03") || sqlState == QLatin1String("40P01") ||
           all.contains(QStringLiteral("locked"), Qt::CaseInsensitive) ||
           all.contains(QStringLiteral("busy"), Qt::CaseInsensitive);
}

bool isReadOnlyError(const Error& e, const QString& sqlState) {
    return sqlState == QLatin1String("42501") ||
           (e.message() + e.detail()).contains(QStringLiteral("readonly"), Qt::CaseInsensitive);
}

} // namespace

std::optional<double> parseMark(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // One digit, then at most one decimal separator with one or two digits.
    static const QRegularExpression form(QStringLiteral("^([1-6])(?:[,.](\\d{1,2}))?$"));
    const QRegularExpressionMatch m = form.match(t);
    if (m.hasMatch()) {
        const double value = QString(t).replace(u',', u'.').toDouble();
        if (value >= 1.0 && value <= 6.0)
            return value;
    }
    throw Error(QStringLiteral("„%1“ ist keine Note: bitte 1 bis 6 eingeben, auch mit Nachkommastelle "
                               "(zum Beispiel 2,5).")
                    .arg(t.left(40)),
                QStringLiteral("mark text %1").arg(t.left(200)));
}

QString markText(const QVariant& mark) {
    if (!mark.isValid() || mark.isNull())
        return QString();
    bool ok = false;
    const double value = mark.toDouble(&ok);
    if (!ok)
        return mark.toString();
    return QLocale(QLocale::German).toString(value, 'g', 4);
}

ClassEditor::ClassEditor(ClassDatabase& db) : m_db(db) {
    for (const platform::data::ColumnInfo& column : db.connection().columns(kPupils)) {
        if (column.name.compare(QStringLiteral("Nummer"), Qt::CaseInsensitive) == 0)
            continue;
        FieldDef def;
        def.name = column.name;
        def.type = platform::data::fieldTypeFromDeclaredType(column.declaredType);
        def.size = platform::data::fieldSizeFromDeclaredType(column.declaredType, def.type);
        m_columns.append(def);
    }
}

int ClassEditor::columnIndex(const QString& field) const {
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void ClassEditor::inTransaction(const std::function<void()>& work) const {
    Connection& c = m_db.connection();
    try {
        c.beginTrans();
        work();
        c.commitTrans();
    } catch (const Error& e) {
        const QString sqlState = c.errors().isEmpty() ? QString() : c.errors().last().sqlState;
        if (c.inTransaction())
            c.rollbackTrans();
        c.clearErrors();
        const bool server = m_db.onServer();
        if (isLockError(e, sqlState))
            throw Error(
                server
                    ? QStringLiteral("Jemand anderes ändert gerade dieselbe Stelle der Klasse. Die Änderung "
                                     "wurde nicht gespeichert; bitte gleich noch einmal versuchen.")
                    : QStringLiteral("Die Klassendatei wird gerade von einem anderen Programm benutzt. "
                                     "Die Änderung wurde nicht gespeichert; bitte gleich noch einmal "
                                     "versuchen."),
                e.message() + QStringLiteral(": ") + e.detail());
        if (isReadOnlyError(e, sqlState))
            throw Error(
                server ? QStringLiteral("Sie dürfen diese Klasse auf dem Schulserver nur lesen; die Änderung "
                                        "wurde nicht gespeichert.")
                       : QStringLiteral("Die Klassendatei ist schreibgeschützt; die Änderung wurde nicht "
                                        "gespeichert."),
                e.message() + QStringLiteral(": ") + e.detail());
        if (sqlState == QLatin1String("22001"))
            throw Error(
                QStringLiteral("Der Wert ist zu lang für dieses Feld; die Änderung wurde nicht gespeichert."),
                e.message() + QStringLiteral(": ") + e.detail());
        if (sqlState.startsWith(QLatin1String("08")))
            throw Error(
                QStringLiteral("Die Verbindung zum Schulserver ist unterbrochen; die Änderung wurde nicht "
                               "gespeichert."),
                e.message() + QStringLiteral(": ") + e.detail());
        throw;
    } catch (...) {
        if (c.inTransaction())
            c.rollbackTrans();
        throw;
    }
}

QList<PupilRecord> ClassEditor::loadPupils() const {
    QStringList columns;
    for (const FieldDef& def : m_columns)
        columns << q(def.name);
    QList<PupilRecord> pupils;
    const auto rows = m_db.connection().select(
        QStringLiteral("SELECT %3, %1 FROM %2 ORDER BY %3").arg(columns.join(u','), q(kPupils), kKey));
    pupils.reserve(rows.size());
    for (const QVariantList& row : rows) {
        PupilRecord p;
        p.rowId = row.value(0).toLongLong();
        p.values.resize(m_columns.size());
        for (int i = 0; i < m_columns.size(); ++i)
            p.values[i] = platform::data::fromStorage(m_columns[i].type, row.value(i + 1));
        pupils.append(std::move(p));
    }
    return pupils;
}

QVariant ClassEditor::parseField(int column, const QString& text) const {
    const FieldDef& def = m_columns.at(column);
    // The gender in its one form ("w" and "weiblich" are "W"); a text as long as the field's
    // declared length at most, which SQLite itself would not enforce.
    const QVariant value =
        platform::data::textToValue(def.type, tavik::storedPupilText(def.name, text), def.name, QLocale());
    if (platform::data::isTextType(def.type) && value.typeId() == QMetaType::QString)
        platform::data::checkTextLength(value.toString(), def.size, def.name);
    return value;
}

QString ClassEditor::pupilName(qint64 rowId, QString* firstName) const {
    const auto rows = m_db.connection().select(
        QStringLiteral("SELECT \"Name\", \"Vorname\" FROM %1 WHERE %2 = ?").arg(q(kPupils), kKey), {rowId});
    if (rows.isEmpty())
        throw Error(QStringLiteral("Diese Schülerin oder dieser Schüler steht nicht mehr in der Klasse."),
                    QStringLiteral("no pupil with row id %1").arg(rowId));
    if (firstName)
        *firstName = rows.first().value(1).toString();
    return rows.first().value(0).toString();
}

qint64 ClassEditor::reportRowOf(qint64 pupilRowId) const {
    if (!m_db.connection().tableExists(kReport))
        return 0;
    QString firstName;
    const QString name = pupilName(pupilRowId, &firstName);
    Connection& c = m_db.connection();
    const auto pupils = c.select(QStringLiteral("SELECT %2 FROM %1 WHERE COALESCE(\"Name\", '') = ? AND "
                                                "COALESCE(\"Vorname\", '') = ? ORDER BY %2")
                                     .arg(q(kPupils), kKey),
                                 {name, firstName});
    int position = 0;
    while (position < pupils.size() && pupils[position].value(0).toLongLong() != pupilRowId)
        ++position;
    const auto reports = c.select(QStringLiteral("SELECT %2 FROM %1 WHERE COALESCE(\"NAME\", '') = ? AND "
                                                 "COALESCE(\"VORNAME\", '') = ? ORDER BY %2")
                                      .arg(q(kReport), kKey),
                                  {name, firstName});
    return position < reports.size() ? reports[position].value(0).toLongLong() : 0;
}

void ClassEditor::updateChecked(const QString& table, qint64 rowId, const QString& column, FieldType type,
                                const QVariant& value, const std::optional<QVariant>& expected,
                                const QString& what) {
    Connection& c = m_db.connection();
    const QVariant stored = c.storageValue(type, value);
    if (!expected) {
        c.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(q(table), q(column), kKey),
                  {stored, rowId});
        return;
    }
    // The old value in the WHERE: a row that someone else changed since it was read matches no more.
    if (c.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ? AND %2 IS NOT DISTINCT FROM ?")
                      .arg(q(table), q(column), kKey),
                  {stored, rowId, c.storageValue(type, *expected)}) > 0)
        return;
    const auto rows =
        c.select(QStringLiteral("SELECT %2 FROM %1 WHERE %3 = ?").arg(q(table), q(column), kKey), {rowId});
    if (rows.isEmpty())
        throw Error(
            QStringLiteral("Diese Schülerin oder dieser Schüler steht nicht mehr in der Klasse; die Änderung "
                           "wurde nicht gespeichert."),
            QStringLiteral("no row %1 in %2").arg(rowId).arg(table));
    const QVariant current = platform::data::fromStorage(type, rows.first().value(0));
    const QVariant held = platform::data::fromStorage(type, c.storageValue(type, *expected));
    if (current == held && current.isNull() == held.isNull()) {
        // The same value in another stored form (text "1" for a Boolean): nobody changed it.
        c.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(q(table), q(column), kKey),
                  {stored, rowId});
        return;
    }
    const QString shown = current.isNull()
                              ? QStringLiteral("leer")
                              : QStringLiteral("„%1“").arg(platform::data::valueToText(type, current));
    throw Error(
        QStringLiteral("%1 wurde inzwischen von jemand anderem geändert und ist jetzt %2. Ihre Änderung "
                       "wurde nicht gespeichert.")
            .arg(what, shown),
        QStringLiteral("%1.%2 of row %3 changed since it was read").arg(table, column).arg(rowId));
}

void ClassEditor::setPupilValue(qint64 rowId, int column, const QVariant& value,
                                const std::optional<QVariant>& expected) {
    const FieldDef& def = m_columns.at(column);
    const bool isName = def.name.compare(QStringLiteral("Name"), Qt::CaseInsensitive) == 0;
    const bool isFirstName = def.name.compare(QStringLiteral("Vorname"), Qt::CaseInsensitive) == 0;
    inTransaction([&] {
        QString firstName;
        const QString name = pupilName(rowId, &firstName);
        const qint64 report = isName || isFirstName ? reportRowOf(rowId) : 0;
        updateChecked(kPupils, rowId, def.name, def.type, value, expected,
                      QStringLiteral("„%1“ von %2").arg(def.name, (firstName + u' ' + name).trimmed()));
        if (report != 0)
            m_db.connection().execute(
                QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                    .arg(q(kReport), isName ? QStringLiteral("\"NAME\"") : QStringLiteral("\"VORNAME\""),
                         kKey),
                {value.toString(), report});
    });
}

qint64 ClassEditor::addPupil(const QVector<QVariant>& values, qint64 rowId) {
    Connection& c = m_db.connection();
    QStringList columns;
    QStringList marks;
    QVariantList params;
    if (rowId > 0) { // a pupil brought back keeps its key; a new one gets the next from the store
        columns << kKey;
        marks << QStringLiteral("?");
        params << rowId;
    }
    for (int i = 0; i < m_columns.size() && i < values.size(); ++i) {
        columns << q(m_columns[i].name);
        marks << QStringLiteral("?");
        params << c.storageValue(m_columns[i].type, values[i]);
    }
    qint64 id = 0;
    inTransaction([&] {
        id = columns.isEmpty() ? c.insert(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(q(kPupils)), {},
                                          QStringLiteral("Nummer"))
                               : c.insert(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                              .arg(q(kPupils), columns.join(u','), marks.join(u',')),
                                          params, QStringLiteral("Nummer"));
    });
    return id;
}

PupilSnapshot ClassEditor::deletePupil(qint64 rowId) {
    PupilSnapshot snap;
    inTransaction([&] {
        for (const PupilRecord& p : loadPupils())
            if (p.rowId == rowId)
                snap.pupil = p;
        snap.reportRowId = reportRowOf(rowId);
        Connection& c = m_db.connection();
        if (snap.reportRowId != 0) {
            snap.reportColumns = c.columnNames(kReport);
            QStringList quoted;
            for (const QString& col : snap.reportColumns)
                quoted << q(col);
            snap.reportValues = c.select(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                             .arg(quoted.join(u','), q(kReport), kKey),
                                         {snap.reportRowId})
                                    .value(0);
            c.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(q(kReport), kKey),
                      {snap.reportRowId});
        }
        c.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(q(kPupils), kKey), {rowId});
    });
    return snap;
}

void ClassEditor::restorePupil(const PupilSnapshot& snap) {
    inTransaction([&] {
        addPupil(snap.pupil.values, snap.pupil.rowId);
        if (snap.reportRowId == 0 || snap.reportValues.isEmpty())
            return;
        QStringList quoted, marks;
        for (const QString& col : snap.reportColumns) {
            quoted << q(col);
            marks << QStringLiteral("?");
        }
        m_db.connection().execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(q(kReport), quoted.join(u','), marks.join(u',')),
                                  snap.reportValues);
    });
}

QStringList ClassEditor::subjects() const {
    Connection& c = m_db.connection();
    if (!c.tableExists(kReport) || !c.tableExists(kSubjects))
        return {};
    const QStringList columns = c.columnNames(kReport);
    QStringList subjects;
    for (const QVariantList& row :
         c.select(QStringLiteral("SELECT \"Fach\" FROM %1 ORDER BY %2").arg(q(kSubjects), kKey))) {
        const QString subject = row.value(0).toString();
        if (columns.contains(subject, Qt::CaseInsensitive) &&
            !subjects.contains(subject, Qt::CaseInsensitive))
            subjects << subject;
    }
    return subjects;
}

QList<MarkRecord> ClassEditor::loadMarks(const QList<PupilRecord>& pupils) const {
    const QStringList subjectList = subjects();
    QList<MarkRecord> result;
    result.resize(pupils.size());
    for (MarkRecord& m : result)
        m.marks.resize(subjectList.size());
    if (!m_db.connection().tableExists(kReport))
        return result;
    QStringList columns{kKey, QStringLiteral("\"NAME\""), QStringLiteral("\"VORNAME\""), q(kPromoted)};
    for (const QString& s : subjectList)
        columns << q(s);
    // Report rows of each name in row order; pupils of a name claim them in their row order.
    QHash<QString, QList<QVariantList>> byName;
    for (QVariantList& row : m_db.connection().select(
             QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(columns.join(u','), q(kReport), kKey)))
        byName[key(row.value(1), row.value(2))].append(std::move(row));
    const int nameColumn = columnIndex(QStringLiteral("Name"));
    const int firstColumn = columnIndex(QStringLiteral("Vorname"));
    QList<int> order(pupils.size());
    for (int i = 0; i < pupils.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return pupils[a].rowId < pupils[b].rowId; });
    QHash<QString, int> claimed;
    for (int i : order) {
        const PupilRecord& p = pupils[i];
        const QString k = key(p.values.value(nameColumn), p.values.value(firstColumn));
        const auto found = byName.constFind(k);
        if (found == byName.constEnd())
            continue;
        const int n = claimed[k]++;
        if (n >= found->size())
            continue;
        const QVariantList& row = found->at(n);
        MarkRecord& m = result[i];
        m.reportRowId = row.value(0).toLongLong();
        m.promoted = platform::data::fromStorage(FieldType::Boolean, row.value(3));
        for (int s = 0; s < subjectList.size(); ++s) {
            const QVariant v = row.value(4 + s);
            m.marks[s] = v.isNull() ? QVariant() : QVariant(v.toDouble());
        }
    }
    return result;
}

qint64 ClassEditor::setMark(qint64 pupilRowId, const QString& subject, const QVariant& value,
                            const std::optional<QVariant>& expected) {
    const bool promoted = subject.compare(kPromoted, Qt::CaseInsensitive) == 0;
    if (!promoted && !subjects().contains(subject, Qt::CaseInsensitive))
        throw Error(QStringLiteral("Das Fach „%1“ gibt es in dieser Klasse nicht.").arg(subject));
    qint64 report = 0;
    inTransaction([&] {
        Connection& c = m_db.connection();
        QString firstName;
        const QString name = pupilName(pupilRowId, &firstName);
        report = reportRowOf(pupilRowId);
        if (report == 0)
            report = c.insert(
                QStringLiteral("INSERT INTO %1 (\"NAME\", \"VORNAME\") VALUES (?, ?)").arg(q(kReport)),
                {name, firstName}, QStringLiteral("Nummer"));
        const FieldType type = promoted ? FieldType::Boolean : FieldType::Float;
        QVariant stored = value;
        if (promoted && value.isValid())
            stored = value.toBool();
        std::optional<QVariant> held = expected;
        if (held && promoted && held->isValid())
            held = QVariant(held->toBool());
        updateChecked(kReport, report, subject, type, stored.isValid() ? stored : QVariant(), held,
                      QStringLiteral("„%1“ von %2").arg(subject, (firstName + u' ' + name).trimmed()));
    });
    return report;
}

void ClassEditor::setClassInfo(const ClassInfo& info) {
    checkClassInfoLengths(info);
    inTransaction([&] { m_db.setInfo(info); });
}

void ClassEditor::checkClassInfoLengths(const ClassInfo& info) const {
    const std::pair<const char*, const QString*> fields[] = {{"Kennung", &info.kennung},
                                                             {"Klassenstufe", &info.klassenstufe},
                                                             {"Ort", &info.ort},
                                                             {"Schule", &info.schule},
                                                             {"Klassenlehrer", &info.klassenlehrer},
                                                             {"Schulleitung", &info.schulleitung}};
    Connection& c = m_db.connection();
    if (!c.tableExists(QStringLiteral("Klassendaten")))
        return;
    const QList<platform::data::ColumnInfo> columns = c.columns(QStringLiteral("Klassendaten"));
    for (const auto& [name, value] : fields)
        for (const platform::data::ColumnInfo& column : columns)
            if (column.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                const FieldType type = platform::data::fieldTypeFromDeclaredType(column.declaredType);
                platform::data::checkTextLength(
                    *value, platform::data::fieldSizeFromDeclaredType(column.declaredType, type),
                    column.name);
            }
}

void ClassEditor::deleteReportRow(qint64 reportRowId) {
    inTransaction([&] {
        m_db.connection().execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(q(kReport), kKey),
                                  {reportRowId});
    });
}

void ClassEditor::checkSubjectName(const QString& name, const QString& except) const {
    const QString n = name.trimmed();
    if (n.isEmpty())
        throw Error(QStringLiteral("Bitte einen Namen für das Fach eingeben."));
    if (n.size() > 40)
        throw Error(QStringLiteral("Ein Fachname hat höchstens 40 Zeichen."));
    const QStringList taken = m_db.connection().columnNames(kReport);
    for (const QString& t : taken)
        if (t.compare(n, Qt::CaseInsensitive) == 0 && t.compare(except, Qt::CaseInsensitive) != 0)
            throw Error(QStringLiteral("„%1“ gibt es in der Notentabelle schon.").arg(n));
}

void ClassEditor::addSubject(const QString& name) {
    const QString n = name.trimmed();
    checkSubjectName(n);
    inTransaction([&] {
        Connection& c = m_db.connection();
        c.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                      .arg(q(kReport), q(n), c.columnType(FieldType::Float)));
        c.execute(QStringLiteral("INSERT INTO %1 (\"Fach\") VALUES (?)").arg(q(kSubjects)), {n});
    });
    m_db.reload();
}

void ClassEditor::renameSubject(const QString& from, const QString& to) {
    const QString n = to.trimmed();
    checkSubjectName(n, from);
    inTransaction([&] {
        m_db.connection().execute(
            QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3").arg(q(kReport), q(from), q(n)));
        m_db.connection().execute(
            QStringLiteral("UPDATE %1 SET \"Fach\" = ? WHERE \"Fach\" = ?").arg(q(kSubjects)), {n, from});
    });
    m_db.reload();
}

int ClassEditor::markCount(const QString& subject) const {
    return m_db.connection()
        .select(QStringLiteral("SELECT count(%1) FROM %2").arg(q(subject), q(kReport)))
        .value(0)
        .value(0)
        .toInt();
}

SubjectSnapshot ClassEditor::removeSubject(const QString& name) {
    SubjectSnapshot snap;
    snap.name = name;
    snap.position = int(subjects().indexOf(name));
    inTransaction([&] {
        Connection& c = m_db.connection();
        snap.subjectRowId =
            c.select(QStringLiteral("SELECT %1 FROM %2 WHERE \"Fach\" = ?").arg(kKey, q(kSubjects)), {name})
                .value(0)
                .value(0)
                .toLongLong();
        for (const QVariantList& row : c.select(
                 QStringLiteral("SELECT %3, %1 FROM %2 WHERE %1 IS NOT NULL").arg(q(name), q(kReport), kKey)))
            snap.marks.append({row.value(0).toLongLong(), row.value(1)});
        c.execute(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(q(kReport), q(name)));
        c.execute(QStringLiteral("DELETE FROM %1 WHERE \"Fach\" = ?").arg(q(kSubjects)), {name});
    });
    m_db.reload();
    return snap;
}

void ClassEditor::restoreSubject(const SubjectSnapshot& snap) {
    inTransaction([&] {
        Connection& c = m_db.connection();
        c.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                      .arg(q(kReport), q(snap.name), c.columnType(FieldType::Float)));
        if (snap.subjectRowId > 0)
            c.execute(QStringLiteral("INSERT INTO %1 (%2, \"Fach\") VALUES (?, ?)").arg(q(kSubjects), kKey),
                      {snap.subjectRowId, snap.name});
        else
            c.execute(QStringLiteral("INSERT INTO %1 (\"Fach\") VALUES (?)").arg(q(kSubjects)), {snap.name});
        for (const auto& [row, value] : snap.marks)
            c.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(q(kReport), q(snap.name), kKey),
                      {value, row});
    });
    m_db.reload();
}

} // namespace host
