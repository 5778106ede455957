// Every record source gives the rows of the dataset layer (the same held values, text forms and
// typed values in the same record order) and every record sink stores what the dataset path
// stores, for every field type a class can have, on both databases and outside any.
#include "platform/data/RecordSource.h"
#include "platform/core/Error.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSetRecordSource.h"
#include "platform/data/FieldConversion.h"
#include "platform/data/PostgresRecordSource.h"
#include "platform/data/PostgresUri.h"
#include "platform/data/RecordSink.h"
#include "platform/data/SqliteRecordSource.h"
#include "platform/data/Table.h"
#include "testsupport/PostgresTestServer.h"
#include "testsupport/TestSupport.h"

#include <QDate>
#include <gtest/gtest.h>
#include <memory>

using namespace platform::data;

namespace {

struct Column {
    const char* name;
    FieldType type;
    int size;
};

// One column of each field type the class tables use.
const Column kColumns[] = {
    {"Nummer", FieldType::AutoInc, 0},     {"Name", FieldType::String, 20},
    {"Bemerkung", FieldType::Memo, 0},     {"Klein", FieldType::SmallInt, 0},
    {"Zahl", FieldType::Integer, 0},       {"Gross", FieldType::LargeInt, 0},
    {"Note", FieldType::Float, 0},         {"Fahrschüler", FieldType::Boolean, 0},
    {"Geburtsdatum", FieldType::Date, 0},  {"Uhrzeit", FieldType::Time, 0},
    {"Zeitpunkt", FieldType::DateTime, 0}, {"Bild", FieldType::Blob, 0},
};

// The rows as texts of the German forms, empty for null; the key is left to the database.
const char* const kRows[][11] = {
    {"Müller", "Zeile 1\nZeile 2\tTab \\ Strich", "-3", "42", "9007199254740993", "2,5", "Wahr", "15.03.2016",
     "08:15:00", "01.08.2023 07:45:30", ""},
    {"", "", "", "", "", "", "", "", "", "", ""},
    {"Ärger ß € 😀", "\"Anführung\"", "0", "-7", "-1000000000000000", "-0,125", "Falsch", "29.02.2000",
     "23:59:59", "31.12.1999 23:59:59", ""},
    {"gelöscht", "", "1", "1", "1", "1", "Wahr", "01.01.2001", "00:00:00", "01.01.2001 00:00:00", ""},
    {"Ende", "\\N", "32767", "2147483647", "", "1e300", "", "", "", "", ""},
};

class RecordSourceTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        if (GetParam() == Backend::Sqlite) {
            cn = Connection::openSqlite(dir.file("daten.sqlite"), true);
        } else {
            schema = std::make_unique<testsupport::PostgresSchema>(QStringLiteral("Quelle"));
            cn = Connection::openPostgres(PostgresUri::parse(schema->uri()));
        }
        QStringList columns;
        for (const Column& column : kColumns)
            columns << Connection::quoteIdentifier(QString::fromUtf8(column.name)) + QLatin1Char(' ') +
                           cn->columnType(column.type, column.size);
        cn->execute(QStringLiteral("CREATE TABLE %1 (%2)")
                        .arg(cn->qualifiedName(QStringLiteral("Namen")), columns.join(QLatin1Char(','))));
        table = std::make_unique<Table>(*cn, QStringLiteral("Namen"));
        table->open();
        for (const auto& row : kRows) {
            table->append();
            for (int c = 1; c < table->fieldCount() - 1; ++c)
                table->fields(c).setAsString(QString::fromUtf8(row[c - 1]));
            if (row[0][0] == 'M')
                table->fields(table->fieldCount() - 1).setValue(QByteArray("\x00\x01\xff", 3));
            table->post();
        }
        // A gap in the keys: the order is the key's, not the count's.
        table->locate(QStringLiteral("Name"), QStringLiteral("gelöscht"));
        table->remove();
    }
    void TearDown() override {
        table.reset();
        cn.reset();
        QLocale::setDefault(QLocale::c());
    }

    struct Row {
        QVector<QVariant> values;
        QStringList texts;
    };

    // Every row of a source, checking on the way that its typed values agree with its held ones.
    static QVector<Row> rowsOf(RecordSource& source) {
        QVector<Row> rows;
        while (source.next()) {
            Row row;
            for (int c = 0; c < source.columnCount(); ++c) {
                const QVariant value = source.value(c);
                row.values << value;
                row.texts << source.text(c).toString();
                const bool null = !value.isValid() || value.isNull();
                EXPECT_EQ(source.isNull(c), null) << c;
                qint64 whole = 0;
                if (source.integer(c, whole)) {
                    EXPECT_EQ(whole, value.toLongLong()) << c;
                }
                double number = 0;
                if (source.real(c, number)) {
                    EXPECT_EQ(number, value.toDouble()) << c;
                }
                bool flag = false;
                if (source.boolean(c, flag)) {
                    EXPECT_EQ(flag, value.toBool()) << c;
                }
                QDate day;
                if (source.date(c, day)) {
                    EXPECT_EQ(day, value.toDate()) << c;
                }
                const char* data = nullptr;
                qsizetype size = 0;
                if (source.utf8(c, data, size)) {
                    EXPECT_EQ(QString::fromUtf8(data, size), null ? QString() : value.toString()) << c;
                }
            }
            rows << row;
        }
        return rows;
    }

    testsupport::TempDir dir;
    std::unique_ptr<testsupport::PostgresSchema> schema;
    std::unique_ptr<Connection> cn;
    std::unique_ptr<Table> table;
};

std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return std::string(info.param == Backend::Sqlite ? "SQLite" : "PostgreSQL");
}

} // namespace

TEST_P(RecordSourceTest, EverySourceGivesTheRowsOfTheDataSetLayer) {
    const QVector<int> all = allFieldIndexes(*table);
    QVector<int> stored = all; // without the binary field, which COPY's text does not carry
    stored.removeLast();
    for (const QVector<int>& fields : {all, stored}) {
        DataSetRecordSource fieldsSource(*table, fields);
        const QVector<Row> expected = rowsOf(fieldsSource);
        ASSERT_EQ(expected.size(), 4);
        EXPECT_EQ(expected[0].texts[1], QStringLiteral("Müller"));
        EXPECT_EQ(expected[2].texts[8], QStringLiteral("29.02.2000"));
        EXPECT_EQ(expected[3].texts[1], QStringLiteral("Ende")); // after the gap

        table->first();
        const auto source = openRecordSource(*table, fields);
        const bool viaDatabase = GetParam() == Backend::Sqlite
                                     ? dynamic_cast<SqliteRecordSource*>(source.get()) != nullptr
                                     : dynamic_cast<PostgresRecordSource*>(source.get()) != nullptr;
        // A binary field keeps a server's class on the dataset's path.
        EXPECT_EQ(viaDatabase, GetParam() == Backend::Sqlite || fields.size() != all.size());
        EXPECT_EQ(source->walksDataSet(), !viaDatabase);
        const QVector<Row> got = rowsOf(*source);
        ASSERT_EQ(got.size(), expected.size());
        for (int r = 0; r < got.size(); ++r) {
            EXPECT_EQ(got[r].texts, expected[r].texts) << r;
            for (int c = 0; c < fields.size(); ++c)
                EXPECT_EQ(got[r].values[c], expected[r].values[c]) << r << " " << kColumns[fields[c]].name;
        }
        table->first();
        const auto dataSetOnly = openRecordSource(*table, fields, QLocale(), RecordAccess::DataSetOnly);
        EXPECT_TRUE(dataSetOnly->walksDataSet());
    }
}

TEST_P(RecordSourceTest, TextFormsFollowTheSourcesLocale) {
    table->first();
    const auto source = openRecordSource(*table, {6, 8}, QLocale::c());
    ASSERT_TRUE(source->next());
    EXPECT_EQ(source->text(0).toString(), QStringLiteral("2.5"));
    EXPECT_EQ(source->text(1), valueToText(FieldType::Date, QDate(2016, 3, 15), QLocale::c()));
    EXPECT_NE(source->text(1), QStringLiteral("15.03.2016"));
}

TEST_P(RecordSourceTest, EverySinkStoresWhatTheDataSetPathStoresAndARollbackKeepsNothing) {
    // The texts of the class's rows (without the key) go into a copy of the table through each
    // sink, with the picture and without it: a binary field keeps a server's class on the
    // dataset's path.
    QVector<int> all = allFieldIndexes(*table);
    all.removeFirst();
    QVector<int> withoutPicture = all;
    withoutPicture.removeLast();
    for (const QVector<int>& fields : {all, withoutPicture}) {
        const bool picture = fields.size() == all.size();
        SCOPED_TRACE(picture ? "with the picture" : "without the picture");
        QStringList names;
        for (int index : fields)
            names << table->fieldDefs()[index].name;
        DataSetRecordSource rows(*table, fields);
        const QVector<Row> texts = rowsOf(rows);
        ASSERT_EQ(texts.size(), 4);

        QStringList columns;
        for (int index : QVector<int>{0} + fields)
            columns << Connection::quoteIdentifier(table->fieldDefs()[index].name) + QLatin1Char(' ') +
                           cn->columnType(kColumns[index].type, kColumns[index].size);
        QVector<QVector<Row>> stored;
        for (RecordAccess access : {RecordAccess::Fastest, RecordAccess::DataSetOnly}) {
            const QString name =
                (access == RecordAccess::Fastest ? QStringLiteral("Schnell") : QStringLiteral("Feld")) +
                (picture ? QStringLiteral("Bild") : QString());
            cn->execute(QStringLiteral("CREATE TABLE %1 (%2)")
                            .arg(cn->qualifiedName(name), columns.join(QLatin1Char(','))));
            Table copy(*cn, name);
            copy.open();
            const bool viaDatabase =
                access == RecordAccess::Fastest && (GetParam() == Backend::Sqlite || !picture);
            // A failed stream leaves nothing: rolled back as a whole.
            {
                const auto sink = openRecordSink(copy, names, QLocale(), access);
                EXPECT_EQ(sink->bypassesDataSet(), viaDatabase);
                for (int c = 0; c < names.size(); ++c)
                    sink->setText(c, texts[0].texts[c]);
                sink->insert();
                EXPECT_THROW(sink->setText(0, QStringLiteral("ein Name, der länger als zwanzig Zeichen ist")),
                             platform::Error);
                EXPECT_THROW(sink->setText(3, QStringLiteral("keine Zahl")), platform::Error);
                sink->rollback();
            }
            EXPECT_FALSE(cn->inTransaction());
            copy.refresh();
            EXPECT_EQ(copy.recordCount(), 0) << name.toStdString();

            {
                const auto sink = openRecordSink(copy, names, QLocale(), access);
                for (const Row& row : texts) {
                    for (int c = 0; c < names.size(); ++c)
                        sink->setText(c, row.texts[c]);
                    sink->insert();
                }
                sink->finish();
                sink->commit();
            }
            EXPECT_FALSE(cn->inTransaction());
            EXPECT_EQ(copy.recordCount(), texts.size()); // the table reads the new records
            QVector<int> withoutKey = allFieldIndexes(copy);
            withoutKey.removeFirst();
            DataSetRecordSource back(copy, withoutKey);
            stored << rowsOf(back);
        }
        // And a dataset outside any database with the fields of the class.
        ClientDataSet memory;
        memory.setFieldDefinitions(table->fieldDefs());
        memory.createDataSet();
        {
            const auto sink = openRecordSink(memory, names);
            EXPECT_FALSE(sink->bypassesDataSet());
            for (const Row& row : texts) {
                for (int c = 0; c < names.size(); ++c)
                    sink->setText(c, row.texts[c]);
                sink->insert();
            }
            sink->finish();
            sink->commit();
        }
        DataSetRecordSource held(memory, fields);
        stored << rowsOf(held);
        for (const QVector<Row>& copy : stored)
            ASSERT_EQ(copy.size(), texts.size());
        for (int r = 0; r < texts.size(); ++r) {
            EXPECT_EQ(stored[0][r].texts, texts[r].texts) << r;
            for (int c = 0; c < names.size(); ++c)
                for (int k = 0; k < stored.size(); ++k)
                    EXPECT_EQ(stored[k][r].values[c], texts[r].values[c])
                        << r << " " << names[c].toStdString() << " " << k;
        }
    }
}

TEST(RecordSinkOutsideADatabase, ARollbackRemovesTheRecordsAppendedAndACommitKeepsThemWithoutARefusedOne) {
    ClientDataSet pupils;
    pupils.addFieldDef(QStringLiteral("Name"), FieldType::String, 20);
    pupils.addFieldDef(QStringLiteral("Note"), FieldType::Float);
    pupils.createDataSet();
    pupils.appendRecord({QStringLiteral("Vorher"), 1.0});
    for (bool keep : {false, true}) {
        const auto sink =
            openRecordSink(pupils, {QStringLiteral("Name"), QStringLiteral("Note")}, QLocale::c());
        EXPECT_FALSE(sink->bypassesDataSet());
        EXPECT_EQ(sink->connection(), nullptr);
        for (const char* name : {"Anna", "Ben"}) {
            sink->setText(0, QString::fromLatin1(name));
            sink->setText(1, QStringLiteral("2.5"));
            sink->insert();
        }
        // A record whose value was refused is dropped, not posted by the dataset's next move.
        sink->setText(0, QStringLiteral("Halb"));
        EXPECT_THROW(sink->setText(1, QStringLiteral("2,5")), platform::Error); // the sink's locale
        if (keep)
            sink->commit();
        else
            sink->rollback();
    }
    pupils.first();
    const auto source = openRecordSource(pupils, {0, 1}, QLocale::c());
    EXPECT_TRUE(source->walksDataSet());
    QStringList rows;
    while (source->next())
        rows << source->text(0).toString() + QLatin1Char(' ') + source->text(1).toString();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Vorher 1"), QStringLiteral("Anna 2.5"),
                                 QStringLiteral("Ben 2.5")}));
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordSourceTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);
