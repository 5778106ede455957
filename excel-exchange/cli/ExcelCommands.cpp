// The spreadsheet exchange on the command line: `tavik excel-export` writes the table "Namen" to
// a workbook, `tavik excel-import` appends the rows of a worksheet to the pupil table; both run
// on the same cores as the dialogs. A demo step runs both on the demo class.
#include "addon-base/DemoImportTarget.h"
#include "addon-base/tavikbpldef.h"
#include "addon-base/tavikcli.h"
#include "excel-exchange/core/ExcelExport.h"
#include "excel-exchange/core/Messages.h"
#include "excel-exchange/core/Pairing.h"
#include "excel-exchange/core/TableArea.h"
#include "excel-exchange/core/Transfer.h"
#include "excel-exchange/core/TranslationList.h"
#include "platform/core/Error.h"
#include "platform/data/CheckedCast.h"
#include "platform/data/Table.h"
#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/SheetRows.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavikexcelimex::cli {

namespace {

using tavik::cli::Context;

QString records(int count) {
    return countText(count, QStringLiteral("Datensatz"), QStringLiteral("Datensätze"));
}

// Import and demo step both reach the pupil table through this cast, because transferRows and
// recordCount are used on a platform::data::Table and not on what callback.table returns.
platform::data::Table& pupilTable(tavik::Icallback& callback) {
    return platform::data::checkedCast<platform::data::Table>(
        callback.table(tavik::TDBTables::TDB_TavikTable));
}

// "B3:F20" or "B3" (one cell); the "$" of absolute addresses is accepted.
TableArea parseArea(const QString& text) {
    // Splitting gives at least one part, even for an empty text, so first() and last() are valid.
    // For "B3" both are the same part, which makes the two corners equal and the area one cell.
    const QStringList parts = text.split(u':');
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    // The corners must come as top left, then bottom right: "F20:B3" is refused and not turned
    // round. "B3:F20:G1" has three parts and is refused before an address is parsed.
    const bool ok = parts.size() <= 2 && platform::sheet::parseCellAddress(parts.first(), r1, c1) &&
                    platform::sheet::parseCellAddress(parts.last(), r2, c2) && r1 <= r2 && c1 <= c2;
    if (!ok)
        throw platform::Error(
            QStringLiteral("Der Bereich \"%1\" ist ungültig; erwartet wird zum Beispiel B3:F20.").arg(text));
    return {r1, c1, r2, c2};
}

// Pairs "Überschrift=Feld,..." by hand, as the user does in the dialog.
void pairByMap(PairingState& pairing, const QString& map) {
    // Empty entries are skipped, so "A=B,,C=D," gives two pairs. A map without entries pairs
    // nothing and raises no error here; importSheet then refuses it by its count of pairings.
    for (const QString& entry : map.split(u',', Qt::SkipEmptyParts)) {
        // The last "=" separates, so a heading may contain one itself: "A=B=Name" pairs the
        // heading "A=B" with the field "Name". The test below refuses a missing "=" (-1), an empty
        // heading (0) and an empty field ("=" as the last character).
        const qsizetype eq = entry.lastIndexOf(u'=');
        if (eq <= 0 || eq == entry.size() - 1)
            throw platform::Error(
                QStringLiteral("Die Zuordnung \"%1\" ist ungültig; erwartet wird Überschrift=Feld.")
                    .arg(entry));
        const QString heading = entry.left(eq).trimmed();
        const QString field = entry.mid(eq + 1).trimmed();
        // The search stops at the first heading that is not yet paired. When a heading occurs
        // twice in the area, naming it twice in the map therefore reaches the first column and
        // then the second.
        int h = -1;
        for (int i = 0; i < pairing.headingCount() && h < 0; ++i)
            if (!pairing.isPaired(i) && pairing.heading(i).compare(heading, Qt::CaseInsensitive) == 0)
                h = i;
        if (h < 0)
            throw platform::Error(
                QStringLiteral(
                    "Die Überschrift \"%1\" gibt es im Bereich nicht (oder sie ist schon zugeordnet).")
                    .arg(heading));
        // The index is looked up again for each entry, after the pairs of the earlier entries were
        // made, so it fits the field list as it stands at this moment. An index kept from an
        // earlier entry might not.
        int f = -1;
        for (int i = 0; i < pairing.fields().size() && f < 0; ++i)
            if (pairing.fields().at(i).compare(field, Qt::CaseInsensitive) == 0)
                f = i;
        if (f < 0)
            throw platform::Error(
                QStringLiteral("Das Feld \"%1\" ist kein freies Feld der Schülertabelle. Möglich sind: %2")
                    .arg(field, pairing.fields().join(QStringLiteral(", "))));
        pairing.pair(h, f);
    }
}

int runExport(const QStringList& args, Context& ctx) {
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("db"), QStringLiteral("Klassendatei"), QStringLiteral("DB")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("Arbeitsmappe (.xlsx)"), QStringLiteral("FILE")});
    tavik::cli::parseArguments(parser, args);
    const QString db = tavik::cli::requiredValue(parser, QStringLiteral("db"));
    // A relative path is resolved once, against the working directory, so that the export writes
    // to the very path the closing message shows.
    const QString out =
        QFileInfo(tavik::cli::requiredValue(parser, QStringLiteral("out"))).absoluteFilePath();
    const TranslationList translations = TranslationList::load(TranslationList::defaultPath());
    tavik::Icallback* callback = ctx.openClass(db);
    const ExportResult r = exportNames(*callback->database(), translations, out);
    ctx.out << records(r.records) << " mit "
            << countText(r.fields, QStringLiteral("Feld"), QStringLiteral("Feldern")) << " nach "
            << QDir::toNativeSeparators(out) << " geschrieben.\n";
    return 0;
}

// What one import hands back to its command: runImport prints only the summary, while the demo
// step builds its own line from the other members.
struct ImportRun {
    int appended = 0;
    QString summary; // what was appended, left out and taken as empty
    QString sheet;
    TableArea area;
    QStringList pairings;
};

// One import from the sheet; with `declared`, the area is the used range the sheet declares,
// which the transfer's pass confirms (or UsedRangeChanged is thrown, nothing stored).
ImportRun importSheet(tavik::Icallback& callback, const platform::sheet::SheetRows& ws,
                      const QString& areaText, const TableLayout& layout, bool automatic, const QString& map,
                      bool declared) {
    platform::data::Table& table = pupilTable(callback);
    ImportRun run;
    run.sheet = ws.name();
    // A typed area always wins. `declared` matters only without one, which is the only case in
    // which importWorkbook sets it.
    run.area = !areaText.isEmpty() ? parseArea(areaText)
               : declared          ? recognizeExpectedArea(ws)
                                   : recognizeArea(ws);

    // The pairing is built anew in each call, so a second attempt by importWorkbook starts without
    // pairs from the first, whose headings may have come from another area.
    PairingState pairing;
    pairing.setFields(PairingState::importFields(table));
    pairing.setHeadings(readHeadings(&ws, run.area, layout));
    if (automatic) {
        // Automatic matching compares heading texts with the translation list, so it needs a
        // layout that has headings. Pairing with --map is not bound to this.
        if (!layout.headingsFirst)
            throw platform::Error(QStringLiteral(
                "Die automatische Zuordnung braucht Überschriften; --auto geht nicht mit --no-headings."));
        pairing.autoMatch(TranslationList::load(TranslationList::defaultPath()));
    } else {
        pairByMap(pairing, map);
    }
    // Checked before the transfer, so an import without any pair ends with the pupil table
    // untouched.
    if (pairing.pairingCount() == 0)
        throw platform::Error(
            QStringLiteral("Keine Überschrift ließ sich einem Feld der Schülertabelle zuordnen."));
    for (int i = 0; i < pairing.headingCount(); ++i)
        if (pairing.isPaired(i))
            run.pairings << pairing.displayText(i);

    // Everything up to here only reads the sheet and prepares the pairing; this call is the one
    // that appends records.
    const TransferResult r = transferRows(table, callback.database(), ws, run.area, layout, pairing);
    run.appended = r.appended;
    run.summary = transferSummary(r, layout.recordsInColumns);
    // A stopped transfer reaches the caller as an error, with the summary first so that the user
    // still learns what was appended or taken back. The message is copied because replace()
    // changes its string in place and `r` is const; its line ends become plain "\n" like the one
    // in front of it.
    if (r.stopped)
        throw platform::Error(run.summary + u'\n' +
                              QString(r.message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    return run;
}

ImportRun importWorkbook(tavik::Icallback& callback, const QString& file, const QString& sheetName,
                         const QString& areaText, const TableLayout& layout, bool automatic,
                         const QString& map) {
    // An .xlsx is read row by row from its file (in the memory of one row); other formats whole.
    const std::unique_ptr<platform::sheet::RowWorkbook> book = platform::sheet::RowWorkbook::open(file);
    // Must come before the default position is asked for, since a workbook without worksheets has
    // no sheet to fall back on.
    if (book->worksheetCount() == 0)
        throw platform::Error(QStringLiteral("Die Arbeitsmappe enthält kein Tabellenblatt."));
    // Without a name, the sheet a spreadsheet program shows first: never a hidden one.
    const platform::sheet::SheetRows& ws =
        sheetName.isEmpty() ? book->worksheet(book->defaultWorksheetPosition()) : book->worksheet(sheetName);
    // The area of records in rows is first taken from the range the sheet declares, which saves
    // the pass that learns the used range; the transfer's pass confirms it. Where it does not, or
    // anything fails before it did, nothing is stored and the import runs again from the used
    // range, exactly as without the declared one.
    if (areaText.isEmpty() && !layout.recordsInColumns) {
        // Only an import with records in rows and no typed area gets this first attempt; the
        // others go straight to the call at the end.
        try {
            return importSheet(callback, ws, areaText, layout, automatic, map, true);
        } catch (const platform::sheet::UsedRangeChanged&) {
        } catch (...) {
            // Before the range is confirmed nothing is stored, and the error may come from the
            // declared range itself, for example a mapped heading outside it, so the second run
            // decides. Once it is confirmed, rows may already be appended; a repeat could append
            // them twice, so the error goes on to the caller.
            if (!ws.usedRangeUnconfirmed())
                throw;
        }
    }
    // Errors of this run are final and pass to the caller unchanged.
    return importSheet(callback, ws, areaText, layout, automatic, map, false);
}

int runImport(const QStringList& args, Context& ctx) {
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("db"), QStringLiteral("Klassendatei"), QStringLiteral("DB")});
    parser.addOption({QStringLiteral("in"), QStringLiteral("Arbeitsmappe"), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("sheet"), QStringLiteral("Tabellenblatt"), QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("area"), QStringLiteral("Bereich"), QStringLiteral("B3:F20")});
    parser.addOption({QStringLiteral("no-headings"), QStringLiteral("keine Überschriften")});
    parser.addOption({QStringLiteral("columns"), QStringLiteral("Datensätze in Spalten")});
    parser.addOption({QStringLiteral("auto"), QStringLiteral("automatische Zuordnung")});
    parser.addOption(
        {QStringLiteral("map"), QStringLiteral("Zuordnung"), QStringLiteral("Überschrift=Feld,...")});
    tavik::cli::parseArguments(parser, args);
    const QString db = tavik::cli::requiredValue(parser, QStringLiteral("db"));
    const QString in = tavik::cli::requiredValue(parser, QStringLiteral("in"));
    // The two values are equal when both options are given or neither is, so exactly one gets past
    // this test. An empty --map value still counts as given and fails later for lack of pairs.
    if (parser.isSet(QStringLiteral("auto")) == parser.isSet(QStringLiteral("map")))
        throw platform::Error(QStringLiteral("Bitte genau eine der Optionen --auto oder --map angeben."));
    // Tested before the class is opened, so a mistyped file name ends the command without touching
    // the class file.
    if (!QFileInfo(in).isFile())
        throw platform::Error(
            QStringLiteral("Die Datei \"%1\" wurde nicht gefunden.").arg(QDir::toNativeSeparators(in)));
    // The members are set by position, headingsFirst and then recordsInColumns. Without either
    // switch the layout is {true, false}: headings first, one record per row.
    const TableLayout layout{!parser.isSet(QStringLiteral("no-headings")),
                             parser.isSet(QStringLiteral("columns"))};
    tavik::Icallback* callback = ctx.openClass(db);
    // Options that were not given arrive as empty strings, which importWorkbook reads as the
    // default sheet and an area to be recognised.
    const ImportRun run = importWorkbook(
        *callback, in, parser.value(QStringLiteral("sheet")), parser.value(QStringLiteral("area")), layout,
        parser.isSet(QStringLiteral("auto")), parser.value(QStringLiteral("map")));
    ctx.out << run.summary << '\n';
    return 0;
}

// The import reads the workbook the export has just written, so the order of the two halves
// matters. Headings are translated and matched again with the list from the same default path.
void runDemo(Context& ctx, const QString& dbPath, const QString& outDir) {
    tavik::Icallback* callback = ctx.openClass(dbPath);
    const QString file = QDir(outDir).filePath(QStringLiteral("Tavikorellan.xlsx"));
    const ExportResult written =
        exportNames(*callback->database(), TranslationList::load(TranslationList::defaultPath()), file);
    ctx.out << "Excel-Export: " << records(written.records) << " in " << QDir::toNativeSeparators(file)
            << '\n';

    // The import goes to the class this object supplies, not to the one opened for the export. It
    // has to live to the end of the function, because the last line still counts its records and
    // asks whether they were taken back.
    const tavik::cli::DemoImportTarget target(ctx, dbPath, outDir,
                                              QStringLiteral("Demoklasse-Excelimport.sqlite"));
    // No sheet name, no area, the standard layout, automatic pairing and no map: the same path as
    // `excel-import --auto` without further options.
    const ImportRun run = importWorkbook(target.callback(), file, {}, {}, {true, false}, true, {});
    ctx.out << "Excel-Import (Blatt \"" << run.sheet << "\", Bereich "
            << platform::sheet::CellRange{run.area.AZeile, run.area.ASpalte, run.area.EZeile,
                                          run.area.ESpalte}
                   .address(false)
            << ", automatisch zugeordnet: "
            << countText(int(run.pairings.size()), QStringLiteral("Feld"), QStringLiteral("Felder"))
            << "): " << records(run.appended) << " an " << target.shownName() << " angefügt (jetzt "
            << pupilTable(target.callback()).recordCount() << ")"
            << (target.takenBack() ? ", zur Probe: wieder zurückgenommen\n" : "\n");
}

// Initialising the constant makes the registration call, so nothing else in this file has to call
// it. The usage text is kept by hand and must follow the options runExport adds to its parser.
const bool registeredExport = tavik::cli::registerCommand(
    {QStringLiteral("excel-export"), QStringLiteral("--db DB --out FILE.xlsx"),
     QStringLiteral(
         "Exportiert die Tabelle \"Namen\" mit übersetzten Überschriften in eine Excel-Arbeitsmappe."),
     runExport});

// Registered in the same way; an option added to runImport needs its place in this usage text too.
const bool registeredImport = tavik::cli::registerCommand(
    {QStringLiteral("excel-import"),
     QStringLiteral(
         "--db DB --in FILE [--sheet NAME] [--area B3:F20] [--no-headings] [--columns] (--auto | --map "
         "\"Überschrift=Feld,...\")"),
     QStringLiteral(
         "Hängt die Zeilen (oder Spalten) eines Tabellenblatts als Schüler an und meldet, wie viele es "
         "waren (.xlsx, .xlsm, .xls, .ods)."),
     runImport});

const bool registeredDemo = tavik::cli::registerDemoStep(
    {30, QStringLiteral("Excel-Export und Excel-Import (tavikexcelimex)"), runDemo});

} // namespace

} // namespace tavikexcelimex::cli
