#include "host/editor/ClassEditor.h"

#include "addon-base/PupilValues.h"
#include "addon-base/ReportRows.h"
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

const QString kPupilKey = Connection::quoteIdentifier(tavik::reportrows::kPupilKeyColumn);

QString placeholders(qsizetype count) {
    return QStringList(count, QStringLiteral("?")).join(u',');
}

// Whether a value read back is the value meant: null equals only null, Booleans and marks
// compare by value whatever type the database gave back.
bool sameValue(FieldType type, const QVariant& current, const QVariant& value) {
    if (current.isNull() || !current.isValid() || value.isNull() || !value.isValid())
        return (current.isNull() || !current.isValid()) == (value.isNull() || !value.isValid());
    if (type == FieldType::Boolean)
        return current.toBool() == value.toBool();
    if (type == FieldType::Float)
        return current.toDouble() == value.toDouble();
    return current == value;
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

ClassEditor::Pairing ClassEditor::pairing() const {
    Connection& c = m_db.connection();
    Pairing result;
    for (const QVariantList& r : c.select(
             QStringLiteral("SELECT %2, \"Name\", \"Vorname\" FROM %1 ORDER BY %2").arg(q(kPupils), kKey)))
        result.pupils.push_back({r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toString()});
    const QString key = m_db.hasPupilKey() ? kPupilKey : QStringLiteral("NULL");
    for (const QVariantList& r :
         c.select(QStringLiteral("SELECT %2, %3, \"NAME\", \"VORNAME\" FROM %1 ORDER BY %2")
                      .arg(q(kReport), kKey, key))) {
        result.rowIds << r.value(0).toLongLong();
        result.rows.push_back({r.value(1).isNull() ? 0 : r.value(1).toLongLong(), r.value(2).toString(),
                               r.value(3).toString()});
    }
    result.rowOf = tavik::reportrows::assign(result.pupils, result.rows);
    return result;
}

qint64 ClassEditor::reportRowOf(qint64 pupilRowId) const {
    Connection& c = m_db.connection();
    if (!c.tableExists(kReport))
        return 0;
    if (m_db.hasPupilKey()) {
        const auto keyed = c.select(
            QStringLiteral("SELECT %2 FROM %1 WHERE %3 = ?").arg(q(kReport), kKey, kPupilKey), {pupilRowId});
        if (!keyed.isEmpty())
            return keyed.first().value(0).toLongLong();
        if (c.select(QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS NULL LIMIT 1").arg(q(kReport), kPupilKey))
                .isEmpty())
            return 0; // every row names its pupil, none names this one
    }
    // No row names the pupil: a row without a key may still be the pupil's by the name rule.
    const Pairing paired = pairing();
    for (int p = 0; p < paired.pupils.size(); ++p)
        if (paired.pupils[p].key == pupilRowId)
            return paired.rowOf[p] >= 0 ? paired.rowIds[paired.rowOf[p]] : 0;
    return 0;
}

void ClassEditor::claimReportRow(qint64 reportRowId, qint64 pupilRowId) {
    // A row found by name gets the pupil's key as soon as this editor writes to it, so that it
    // stays the pupil's whatever names change later.
    if (m_db.hasPupilKey())
        m_db.connection().execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ? AND %2 IS NULL")
                                      .arg(q(kReport), kPupilKey, kKey),
                                  {pupilRowId, reportRowId});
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
    const QVariant old = c.storageValue(type, *expected);
    if (c.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ? AND %4")
                      .arg(q(table), q(column), kKey, c.sameValue(q(column))),
                  {stored, rowId, old, old}) > 0)
        return;
    const auto rows =
        c.select(QStringLiteral("SELECT %2 FROM %1 WHERE %3 = ?").arg(q(table), q(column), kKey), {rowId});
    if (!rows.isEmpty() && sameValue(type, platform::data::fromStorage(type, rows.first().value(0)), value))
        return; // someone else stored the same value meanwhile: nothing is lost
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
        if (report != 0) {
            // The row keeps naming its pupil by key; its names follow for those who read by name.
            claimReportRow(report, rowId);
            m_db.connection().execute(
                QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                    .arg(q(kReport), isName ? QStringLiteral("\"NAME\"") : QStringLiteral("\"VORNAME\""),
                         kKey),
                {value.toString(), report});
        }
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

PupilSnapshot ClassEditor::deletePupil(qint64 rowId, const PupilSnapshot* expected) {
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
        }
        if (expected)
            checkUnchanged(snap, *expected);
        if (snap.reportRowId != 0) {
            c.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(q(kReport), kKey),
                      {snap.reportRowId});
        }
        c.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(q(kPupils), kKey), {rowId});
    });
    return snap;
}

void ClassEditor::checkUnchanged(const PupilSnapshot& now, const PupilSnapshot& expected) const {
    const QString who = [&] {
        const int name = columnIndex(QStringLiteral("Name"));
        const int first = columnIndex(QStringLiteral("Vorname"));
        const QString shown =
            (now.pupil.values.value(first).toString() + u' ' + now.pupil.values.value(name).toString())
                .trimmed();
        return shown.isEmpty() ? QStringLiteral("Der neue Schüler") : shown;
    }();
    const auto refuse = [&](const QString& field, FieldType type, const QVariant& current) {
        const QString shown = current.isNull() || !current.isValid()
                                  ? QStringLiteral("leer")
                                  : QStringLiteral("„%1“").arg(platform::data::valueToText(type, current));
        throw Error(
            QStringLiteral("„%1“ von %2 wurde inzwischen von jemand anderem geändert und ist jetzt %3. "
                           "Der Schüler wurde nicht gelöscht.")
                .arg(field, who, shown),
            QStringLiteral("pupil %1 changed since this session wrote it").arg(now.pupil.rowId));
    };
    for (int i = 0; i < m_columns.size(); ++i)
        if (!sameValue(m_columns[i].type, now.pupil.values.value(i), expected.pupil.values.value(i)))
            refuse(m_columns[i].name, m_columns[i].type, now.pupil.values.value(i));
    // The marks of the report row: those this session saw go with the pupil, any other is a
    // colleague's and keeps the pupil in the class.
    for (const QString& subject : subjects()) {
        const qsizetype at = now.reportColumns.indexOf(subject);
        const QVariant current = at < 0 ? QVariant() : now.reportValues.value(at);
        const qsizetype was = expected.reportColumns.indexOf(subject);
        const QVariant held = was < 0 ? QVariant() : expected.reportValues.value(was);
        if (!sameValue(FieldType::Float, current, held))
            refuse(subject, FieldType::Float, current);
    }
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

MarkRecord ClassEditor::markRecord(const QStringList& subjectList, const QVariantList& row, int first) {
    MarkRecord m;
    m.marks.resize(subjectList.size());
    m.reportRowId = row.value(0).toLongLong();
    m.promoted = platform::data::fromStorage(FieldType::Boolean, row.value(first));
    for (int s = 0; s < subjectList.size(); ++s) {
        const QVariant v = row.value(first + 1 + s);
        m.marks[s] = v.isNull() ? QVariant() : QVariant(v.toDouble());
    }
    return m;
}

QList<MarkRecord> ClassEditor::loadMarks(const QList<PupilRecord>& pupils) const {
    const QStringList subjectList = subjects();
    QList<MarkRecord> result;
    result.resize(pupils.size());
    for (MarkRecord& m : result)
        m.marks.resize(subjectList.size());
    if (!m_db.connection().tableExists(kReport))
        return result;
    // The pairing of tavik::reportrows over the whole class, pupils in key order.
    const int nameColumn = columnIndex(QStringLiteral("Name"));
    const int firstColumn = columnIndex(QStringLiteral("Vorname"));
    QList<int> order(pupils.size());
    for (int i = 0; i < pupils.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return pupils[a].rowId < pupils[b].rowId; });
    QList<tavik::reportrows::Pupil> who;
    who.reserve(pupils.size());
    for (int i : order)
        who.push_back({pupils[i].rowId, pupils[i].values.value(nameColumn).toString(),
                       pupils[i].values.value(firstColumn).toString()});
    QStringList columns{kKey, q(kPromoted)};
    for (const QString& s : subjectList)
        columns << q(s);
    columns << (m_db.hasPupilKey() ? kPupilKey : QStringLiteral("NULL")) << QStringLiteral("\"NAME\"")
            << QStringLiteral("\"VORNAME\"");
    const auto rows = m_db.connection().select(
        QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(columns.join(u','), q(kReport), kKey));
    const int tail = 2 + int(subjectList.size());
    QList<tavik::reportrows::Row> named;
    named.reserve(rows.size());
    for (const QVariantList& row : rows)
        named.push_back({row.value(tail).isNull() ? 0 : row.value(tail).toLongLong(),
                         row.value(tail + 1).toString(), row.value(tail + 2).toString()});
    const QList<int> rowOf = tavik::reportrows::assign(who, named);
    for (int p = 0; p < order.size(); ++p)
        if (rowOf[p] >= 0)
            result[order[p]] = markRecord(subjectList, rows[rowOf[p]], 1);
    return result;
}

MarkRecord ClassEditor::marksOfRow(qint64 reportRowId) const {
    const QStringList subjectList = subjects();
    QStringList columns{kKey, q(kPromoted)};
    for (const QString& s : subjectList)
        columns << q(s);
    const auto rows = m_db.connection().select(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(columns.join(u','), q(kReport), kKey),
        {reportRowId});
    if (rows.isEmpty()) {
        MarkRecord none;
        none.marks.resize(subjectList.size());
        return none;
    }
    return markRecord(subjectList, rows.first(), 1);
}

qint64 ClassEditor::setMark(qint64 pupilRowId, const QString& subject, const QVariant& value,
                            const std::optional<QVariant>& expected) {
    const bool promoted = subject.compare(kPromoted, Qt::CaseInsensitive) == 0;
    if (!promoted && !subjects().contains(subject, Qt::CaseInsensitive))
        throw Error(QStringLiteral("Das Fach „%1“ gibt es in dieser Klasse nicht.").arg(subject));
    const FieldType type = promoted ? FieldType::Boolean : FieldType::Float;
    QVariant stored = value.isValid() ? value : QVariant();
    if (promoted && value.isValid())
        stored = value.toBool();
    qint64 report = 0;
    inTransaction([&] {
        Connection& c = m_db.connection();
        QString firstName;
        const QString name = pupilName(pupilRowId, &firstName);
        report = reportRowOf(pupilRowId);
        if (report != 0) {
            claimReportRow(report, pupilRowId);
        } else {
            // The pupil's first report row, with the value already in it. Promotion is the rule,
            // so a new row says promoted unless this very change says otherwise. Two teachers
            // creating the row at the same moment make one row: the unique key lets only one
            // insert through, and the other one's value goes into that row below.
            QStringList columns{QStringLiteral("\"NAME\""), QStringLiteral("\"VORNAME\""), q(kPromoted)};
            QVariantList params{name, firstName,
                                c.storageValue(FieldType::Boolean, promoted ? stored : QVariant(true))};
            if (!promoted) {
                columns << q(subject);
                params << c.storageValue(type, stored);
            }
            if (!m_db.hasPupilKey()) {
                report = c.insert(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(q(kReport), columns.join(u','), placeholders(columns.size())),
                                  params, QStringLiteral("Nummer"));
                return;
            }
            columns.prepend(kPupilKey);
            params.prepend(pupilRowId);
            const QString marks = placeholders(columns.size());
            const int made =
                c.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) DO NOTHING")
                              .arg(q(kReport), columns.join(u','), marks, kPupilKey),
                          params);
            report = reportRowOf(pupilRowId);
            if (made > 0)
                return;
        }
        std::optional<QVariant> held = expected;
        if (held && promoted && held->isValid())
            held = QVariant(held->toBool());
        updateChecked(kReport, report, subject, type, stored, held,
                      QStringLiteral("„%1“ von %2").arg(subject, (firstName + u' ' + name).trimmed()));
    });
    return report;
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

void ClassEditor::setClassInfo(const ClassInfo& info, const std::optional<ClassInfo>& expected) {
    struct Column {
        const char* name;
        QString ClassInfo::*member;
    };
    static const Column kColumns[] = {
        {"Kennung", &ClassInfo::kennung},
        {"Klassenstufe", &ClassInfo::klassenstufe},
        {"Ort", &ClassInfo::ort},
        {"Schule", &ClassInfo::schule},
        {"Klassenlehrer", &ClassInfo::klassenlehrer},
        {"Schulleitung", &ClassInfo::schulleitung},
    };
    const QString table = QStringLiteral("Klassendaten");
    checkClassInfoLengths(info);
    inTransaction([&] {
        Connection& c = m_db.connection();
        // A class without class data gets its one row first; from then on each field is changed
        // on its own, where it still holds what the caller read.
        c.execute(
            QStringLiteral("INSERT INTO %1 (\"Kennung\") SELECT NULL WHERE NOT EXISTS (SELECT 1 FROM %1)")
                .arg(q(table)));
        for (const Column& column : kColumns) {
            const QString field = QString::fromLatin1(column.name);
            const QString value = info.*(column.member);
            if (expected && (*expected).*(column.member) == value)
                continue;
            if (!expected) {
                c.execute(QStringLiteral("UPDATE %1 SET %2 = ?").arg(q(table), q(field)), {value});
                continue;
            }
            // An empty field and a field never set read alike in the Klasse tab. A field read from
            // a class without class data is a null text, which would be bound as NULL and match
            // nothing: it is compared as the empty text.
            const QString read = (*expected).*(column.member);
            const QString held = read.isNull() ? QStringLiteral("") : read;
            if (c.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE COALESCE(%2, '') %3 ?")
                              .arg(q(table), q(field), c.equals()),
                          {value, held}) > 0)
                continue;
            const QString current = c.select(QStringLiteral("SELECT %2 FROM %1").arg(q(table), q(field)))
                                        .value(0)
                                        .value(0)
                                        .toString();
            if (current == value)
                continue; // someone else stored the same text meanwhile
            throw Error(
                QStringLiteral(
                    "„%1“ der Klassendaten wurde inzwischen von jemand anderem geändert und ist jetzt "
                    "%2. Ihre Änderung wurde nicht gespeichert.")
                    .arg(field,
                         current.isEmpty() ? QStringLiteral("leer") : QStringLiteral("„%1“").arg(current)),
                QStringLiteral("Klassendaten.%1 changed since it was read").arg(field));
        }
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
        m_db.connection().execute(QStringLiteral("UPDATE %1 SET \"Fach\" = ? WHERE \"Fach\" %2 ?")
                                      .arg(q(kSubjects), m_db.connection().equals()),
                                  {n, from});
    });
    m_db.reload();
}

int ClassEditor::markCount(const QString& subject) const {
    return m_db.connection()
        .select(QStringLiteral("SELECT %3(%1) FROM %2")
                    .arg(q(subject), q(kReport), m_db.connection().systemFunction(QStringLiteral("count"))))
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
            c.select(
                 QStringLiteral("SELECT %1 FROM %2 WHERE \"Fach\" %3 ?").arg(kKey, q(kSubjects), c.equals()),
                 {name})
                .value(0)
                .value(0)
                .toLongLong();
        for (const QVariantList& row : c.select(
                 QStringLiteral("SELECT %3, %1 FROM %2 WHERE %1 IS NOT NULL").arg(q(name), q(kReport), kKey)))
            snap.marks.append({row.value(0).toLongLong(), row.value(1)});
        c.execute(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(q(kReport), q(name)));
        c.execute(QStringLiteral("DELETE FROM %1 WHERE \"Fach\" %2 ?").arg(q(kSubjects), c.equals()), {name});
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
