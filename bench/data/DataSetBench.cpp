// 100,000 records of 15 fields appended through a Table inside one transaction, and read
// forward again, against the same work done with bare Qt prepared statements.

#include "platform/data/Connection.h"
#include "platform/data/Table.h"

#include <QCoreApplication>
#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace platform::data;

namespace {

constexpr int kRecords = 100000;

// Fifteen columns; the read loop over bare Qt counts on that number, and fillRecord addresses them
// by position, so a changed column list has to be followed in both and in the prepared INSERT.
const char* kCreate = "CREATE TABLE Namen (Nummer INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(40), "
                      "Vorname VARCHAR(40), Geschlecht VARCHAR(1), Geburtsdatum DATE, Strasse VARCHAR(60), "
                      "PLZ TEXT, Ort VARCHAR(40), Telefon VARCHAR(30), Eintritt DATE, Fahrschueler BOOLEAN, "
                      "Bemerkung TEXT, Klasse INTEGER, Note DOUBLE, Kennung VARCHAR(20))";

// Sets fields 1 to 14 of the record being appended; field 0 is Nummer, which SQLite numbers
// itself. Record 5 gets Jan5, M, 2015-01-06, no Fahrschueler and K5. The caller does append before
// and post after.
void fillRecord(Table& t, int i) {
    t.fields(1).setAsString(QStringLiteral("Meier"));
    t.fields(2).setAsString(QStringLiteral("Jan%1").arg(i));
    t.fields(3).setAsString(i % 2 ? QStringLiteral("M") : QStringLiteral("W"));
    t.fields(4).setValue(QDate(2015, 1, 1).addDays(i % 700));
    t.fields(5).setAsString(QStringLiteral("Hauptstraße 12"));
    t.fields(6).setAsString(QStringLiteral("01067"));
    t.fields(7).setAsString(QStringLiteral("Dresden"));
    t.fields(8).setAsString(QStringLiteral("0351 123456"));
    // Passed as German date text, whereas the bare Qt insert binds 2021-08-01 ready for storage.
    t.fields(9).setAsString(QStringLiteral("01.08.2021"));
    t.fields(10).setAsBoolean(i % 3 == 0);
    t.fields(11).setAsString(QStringLiteral("Bemerkung zum Schüler"));
    t.fields(12).setAsInteger(3);
    t.fields(13).setAsFloat(2.5);
    t.fields(14).setAsString(QStringLiteral("K%1").arg(i));
}

// Builds the input of both read benchmarks, so they read the same rows. The Table ends with this
// function and the open connection goes to the caller, whose temporary directory has to outlive
// it.
std::unique_ptr<Connection> createFilled(const QString& path) {
    auto cn = Connection::openSqlite(path, true);
    cn->execute(kCreate);
    Table t(*cn, QStringLiteral("Namen"));
    t.open();
    cn->beginTrans();
    for (int i = 0; i < kRecords; ++i) {
        t.append();
        fillRecord(t, i);
        t.post();
    }
    cn->commitTrans();
    return cn;
}

void BM_TableAppend100k(benchmark::State& state) {
    for (auto _ : state) {
        // Creating the directory, database and table is kept off the clock, and a new file per
        // iteration means the third run appends to an empty table like the first.
        state.PauseTiming();
        QTemporaryDir dir;
        auto cn = Connection::openSqlite(dir.filePath("b.sqlite"), true);
        cn->execute(kCreate);
        Table t(*cn, QStringLiteral("Namen"));
        t.open();
        state.ResumeTiming();
        cn->beginTrans();
        for (int i = 0; i < kRecords; ++i) {
            t.append();
            fillRecord(t, i);
            t.post();
        }
        cn->commitTrans();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The yardstick for BM_TableAppend100k: the same column values, with one statement prepared once
// and bound again per record.
void BM_QtPreparedInsert100k(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        {
            // The inner block ends the lives of db and q before removeDatabase, which Qt requires
            // of a connection that is to be removed; the name is then free for the next iteration.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench-raw");
            db.setDatabaseName(dir.filePath("r.sqlite"));
            db.open();
            QSqlQuery(db).exec(kCreate);
            state.ResumeTiming();
            db.transaction();
            QSqlQuery q(db);
            q.prepare(
                "INSERT INTO Namen (Name, Vorname, Geschlecht, Geburtsdatum, Strasse, PLZ, Ort, Telefon, "
                "Eintritt, Fahrschueler, Bemerkung, Klasse, Note, Kennung) VALUES "
                "(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
            for (int i = 0; i < kRecords; ++i) {
                q.bindValue(0, QStringLiteral("Meier"));
                q.bindValue(1, QStringLiteral("Jan%1").arg(i));
                q.bindValue(2, i % 2 ? QStringLiteral("M") : QStringLiteral("W"));
                q.bindValue(3, QDate(2015, 1, 1).addDays(i % 700).toString(Qt::ISODate));
                q.bindValue(4, QStringLiteral("Hauptstraße 12"));
                q.bindValue(5, QStringLiteral("01067"));
                q.bindValue(6, QStringLiteral("Dresden"));
                q.bindValue(7, QStringLiteral("0351 123456"));
                q.bindValue(8, QStringLiteral("2021-08-01"));
                q.bindValue(9, i % 3 == 0 ? 1 : 0);
                q.bindValue(10, QStringLiteral("Bemerkung zum Schüler"));
                q.bindValue(11, 3);
                q.bindValue(12, 2.5);
                q.bindValue(13, QStringLiteral("K%1").arg(i));
                q.exec();
            }
            db.commit();
            // Stops the clock before the handles are destroyed and the connection is removed.
            state.PauseTiming();
        }
        QSqlDatabase::removeDatabase("bench-raw");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_TableForwardRead100k(benchmark::State& state) {
    QTemporaryDir dir;
    auto cn = createFilled(dir.filePath("f.sqlite"));
    Table t(*cn, QStringLiteral("Namen"));
    for (auto _ : state) {
        // Closing and reopening puts the cost of opening the table into each measured pass.
        t.close();
        t.open();
        // The lengths are summed and the sum handed to DoNotOptimize, so the compiler can't drop
        // the reads.
        qint64 chars = 0;
        for (t.first(); !t.eof(); t.next()) {
            for (int f = 0; f < t.fieldCount(); ++f) {
                chars += t.fields(f).asString().size();
            }
        }
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_QtForwardRead100k(benchmark::State& state) {
    QTemporaryDir dir;
    auto cn = createFilled(dir.filePath("q.sqlite"));
    for (auto _ : state) {
        QSqlQuery q(cn->database());
        // Has to be set before exec; it lets Qt skip caching rows already passed.
        q.setForwardOnly(true);
        q.exec("SELECT * FROM Namen");
        qint64 chars = 0;
        while (q.next()) {
            for (int f = 0; f < 15; ++f) {
                chars += q.value(f).toString().size();
            }
        }
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

} // namespace

// Three fixed iterations take the place of a count chosen by the library; one pass already handles
// 100,000 records.
BENCHMARK(BM_TableAppend100k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QtPreparedInsert100k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TableForwardRead100k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QtForwardRead100k)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    // Qt loads its SQL drivers as plugins, which needs an application object first.
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
