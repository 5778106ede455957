// `tavik csv-export` and `tavik csv-import`: the text export and import of the add-on without
// windows, on the same cores, and the demo step that runs both on the demo class.
#include "addon-base/DemoImportTarget.h"
#include "addon-base/tavikbpldef.h"
#include "addon-base/tavikcli.h"
#include "csv-exchange/core/CsvExporter.h"
#include "csv-exchange/core/CsvImporter.h"
#include "csv-exchange/core/ImportText.h"
#include "platform/core/Error.h"
#include "platform/core/Strings.h"
#include "platform/data/CheckedCast.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <future>
#include <memory>

namespace tavikcsv::cli {

namespace {

using tavik::cli::Context;

QString records(qint64 count) {
    return platform::countText(count, QStringLiteral("Datensatz"), QStringLiteral("Datensätze"));
}

platform::data::Table& pupilTable(tavik::Icallback& callback) {
    return platform::data::checkedCast<platform::data::Table>(
        callback.table(tavik::TDBTables::TDB_TavikTable));
}

QChar oneCharacter(const QString& option, const QString& value) {
    if (value.size() != 1)
        throw platform::Error(
            QStringLiteral("--%1 erwartet genau ein Zeichen, nicht \"%2\" (ein Tabulator: --code 9).")
                .arg(option, value));
    return value.front();
}

// The separator given by its code ("--code 9" is the tab).
QChar separatorCode(const QString& value) {
    bool ok = false;
    const int code = value.toInt(&ok);
    if (!ok)
        throw platform::Error(QStringLiteral("--code erwartet eine Zahl, nicht \"%1\".").arg(value));
    return separatorFromCode(code);
}

int runExport(const QStringList& args, Context& ctx) {
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("db"), QStringLiteral("Klassendatei"), QStringLiteral("DATEI")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("Exportdatei"), QStringLiteral("DATEI")});
    parser.addOption(
        {QStringLiteral("code"), QStringLiteral("Code des Feldtrennzeichens"), QStringLiteral("N")});
    parser.addOption({QStringLiteral("separator"), QStringLiteral("Feldtrennzeichen"), QStringLiteral("C")});
    parser.addOption({QStringLiteral("quote"), QStringLiteral("Zeichenketten in Hochkommas")});
    parser.addOption({QStringLiteral("no-header"), QStringLiteral("keine Feldnamen in der ersten Zeile")});
    parser.addOption({QStringLiteral("per-line"), QStringLiteral("Felder trennen durch Absatzmarkierung")});
    parser.addOption({QStringLiteral("dos"), QStringLiteral("DOS-Zeichensatz")});
    parser.addOption({QStringLiteral("utf8"), QStringLiteral("UTF-8")});
    tavik::cli::parseArguments(parser, args);
    const QString db = tavik::cli::requiredValue(parser, QStringLiteral("db"));
    const QString out = tavik::cli::requiredValue(parser, QStringLiteral("out"));
    if (parser.isSet(QStringLiteral("code")) && parser.isSet(QStringLiteral("separator")))
        throw platform::Error(QStringLiteral("--code und --separator schließen einander aus."));
    if (parser.isSet(QStringLiteral("dos")) && parser.isSet(QStringLiteral("utf8")))
        throw platform::Error(QStringLiteral("--dos und --utf8 schließen einander aus."));

    ExportOptions options;
    if (parser.isSet(QStringLiteral("code"))) {
        options.separator = separatorCode(parser.value(QStringLiteral("code")));
    } else if (parser.isSet(QStringLiteral("separator"))) {
        options.separator =
            oneCharacter(QStringLiteral("separator"), parser.value(QStringLiteral("separator")));
    }
    options.quoteStrings = parser.isSet(QStringLiteral("quote"));
    options.fieldNamesFirst = !parser.isSet(QStringLiteral("no-header"));
    options.linePerField = parser.isSet(QStringLiteral("per-line"));
    options.charset = parser.isSet(QStringLiteral("utf8"))  ? ExportCharset::Utf8
                      : parser.isSet(QStringLiteral("dos")) ? ExportCharset::Dos
                                                            : ExportCharset::Ansi;

    tavik::Icallback* callback = ctx.openClass(db);
    const ExportResult result = exportDataSet(pupilTable(*callback), out, options);
    ctx.out << records(result.records) << " nach " << QDir::toNativeSeparators(out) << " exportiert.\n";
    if (result.replacedCharacters > 0)
        ctx.err << "Warnung: " << result.replacedCharacters
                << (result.replacedCharacters == 1 ? " Zeichen passt nicht in den "
                                                   : " Zeichen passen nicht in den ")
                << (options.charset == ExportCharset::Dos ? "DOS" : "ANSI")
                << (result.replacedCharacters == 1 ? "-Zeichensatz und wurde" : "-Zeichensatz und wurden")
                << " als \"?\" gespeichert; mit --utf8 bleiben alle Zeichen erhalten.\n";
    return 0;
}

// "Spalte=Feld,Spalte=Feld": pairs columns of the file with fields of the table.
void applyMap(FieldPairing& pairing, const QString& map) {
    for (const QString& entry : map.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq <= 0 || eq == entry.size() - 1)
            throw platform::Error(QStringLiteral("--map erwartet \"Spalte=Feld\", nicht \"%1\".").arg(entry));
        const QString columnName = entry.left(eq).trimmed();
        const QString fieldName = entry.mid(eq + 1).trimmed();
        const int column = pairing.findUnpaired(columnName);
        if (column < 0)
            throw platform::Error(
                QStringLiteral(
                    "Die Spalte \"%1\" gibt es in der Importdatei nicht (oder sie ist schon zugeordnet).")
                    .arg(columnName));
        const QString field = pairing.findTableField(fieldName);
        if (field.isEmpty())
            throw platform::Error(
                QStringLiteral("Das Feld \"%1\" gibt es in den Schülerdaten nicht, oder es ist schon "
                               "zugeordnet (\"Nummer\" vergibt die Tabelle selbst).")
                    .arg(fieldName));
        pairing.pair(column, field);
    }
}

int runImport(const QStringList& args, Context& ctx) {
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("db"), QStringLiteral("Klassendatei"), QStringLiteral("DATEI")});
    parser.addOption({QStringLiteral("in"), QStringLiteral("Importdatei"), QStringLiteral("DATEI")});
    parser.addOption({QStringLiteral("separator"), QStringLiteral("Feldtrennzeichen"), QStringLiteral("C")});
    parser.addOption(
        {QStringLiteral("code"), QStringLiteral("Code des Feldtrennzeichens"), QStringLiteral("N")});
    parser.addOption({QStringLiteral("quoted"), QStringLiteral("Zeichensätze in Hochkomma")});
    parser.addOption({QStringLiteral("no-header"), QStringLiteral("keine Feldnamen in der ersten Zeile")});
    parser.addOption({QStringLiteral("dos"), QStringLiteral("DOS-Zeichensatz")});
    parser.addOption({QStringLiteral("auto"), QStringLiteral("automatisch zuordnen")});
    parser.addOption({QStringLiteral("map"), QStringLiteral("Zuordnung"), QStringLiteral("ZUORDNUNG")});
    tavik::cli::parseArguments(parser, args);
    const QString db = tavik::cli::requiredValue(parser, QStringLiteral("db"));
    const QString in = tavik::cli::requiredValue(parser, QStringLiteral("in"));
    const bool automatic = parser.isSet(QStringLiteral("auto"));
    if (automatic == parser.isSet(QStringLiteral("map")))
        throw platform::Error(
            QStringLiteral("Bitte genau eine von --auto und --map \"Spalte=Feld,...\" angeben."));

    if (parser.isSet(QStringLiteral("code")) && parser.isSet(QStringLiteral("separator")))
        throw platform::Error(QStringLiteral("--code und --separator schließen einander aus."));
    ImportOptions options;
    if (parser.isSet(QStringLiteral("code")))
        options.separatorText = QString(separatorCode(parser.value(QStringLiteral("code"))));
    else if (parser.isSet(QStringLiteral("separator")))
        options.separatorText =
            QString(oneCharacter(QStringLiteral("separator"), parser.value(QStringLiteral("separator"))));
    options.trimQuotes = parser.isSet(QStringLiteral("quoted"));
    options.fieldNamesFirst = !parser.isSet(QStringLiteral("no-header"));
    options.dos = parser.isSet(QStringLiteral("dos"));

    // The file's first pass (its encoding) runs while the class is opened (a server takes a
    // moment to answer); a fault of the file is still told before one of the class. The records
    // are then read in pieces as they are stored.
    const QChar separator = importSeparator(options);
    std::future<std::unique_ptr<ImportTextStream>> reading =
        std::async(std::launch::async, [in, dos = options.dos, separator] {
            return std::make_unique<ImportTextStream>(in, dos, separator);
        });
    ImportText head;
    auto readText = [&] {
        std::unique_ptr<ImportTextStream> stream = reading.get();
        head = readHeaderText(in, options);
        // (Asked without trimmed(), which would copy a large text that ends with a line break.)
        if (std::all_of(head.text.cbegin(), head.text.cend(), [](QChar c) { return c.isSpace(); }))
            throw platform::Error(
                QStringLiteral("Die Importdatei \"%1\" ist leer.").arg(QDir::toNativeSeparators(in)));
        return stream;
    };
    tavik::Icallback* callback = nullptr;
    try {
        callback = ctx.openClass(db);
    } catch (...) {
        readText();
        throw;
    }
    const std::unique_ptr<ImportTextStream> text = readText();
    platform::data::Table& table = pupilTable(*callback);
    FieldPairing pairing;
    pairing.setTableFields(table.fieldNames());
    pairing.setColumns(readHeader(head.text, options));
    head = ImportText();
    if (automatic)
        pairing.autoMatch();
    else
        applyMap(pairing, parser.value(QStringLiteral("map")));
    ctx.out << "Zeichensatz der Datei: " << encodingName(text->encoding()) << '\n';
    ctx.out.flush();
    const int appended = importRecords(*text, options, pairing.columns(), table, callback->database());
    ctx.out << records(appended) << " angefügt.\n";
    return 0;
}

void runDemo(Context& ctx, const QString& dbPath, const QString& outDir) {
    tavik::Icallback* callback = ctx.openClass(dbPath);
    platform::data::Table& table = pupilTable(*callback);
    const QString file = QDir(outDir).filePath(QStringLiteral("Tavikorelan.csv"));
    ExportOptions out;
    out.charset = ExportCharset::Utf8;
    const ExportResult written = exportDataSet(table, file, out);
    ctx.out << "Text-Export (UTF-8, \";\"): " << records(written.records) << " in "
            << QDir::toNativeSeparators(file) << '\n';
    ExportOptions ansi;
    const QString ansiFile = QDir(outDir).filePath(QStringLiteral("Tavikorelan-ANSI.csv"));
    const ExportResult ansiWritten = exportDataSet(table, ansiFile, ansi);
    ctx.out << "Text-Export (ANSI): " << records(ansiWritten.records) << " in "
            << QDir::toNativeSeparators(ansiFile) << ", " << ansiWritten.replacedCharacters
            << " Zeichen als \"?\"\n";

    const tavik::cli::DemoImportTarget target(ctx, dbPath, outDir,
                                              QStringLiteral("Demoklasse-Textimport.sqlite"));
    platform::data::Table& targetTable = pupilTable(target.callback());
    const ImportText text = readImportFile(file, false);
    ImportOptions options;
    FieldPairing pairing;
    pairing.setTableFields(targetTable.fieldNames());
    pairing.setColumns(readHeader(text.text, options));
    pairing.autoMatch();
    const int appended =
        importRecords(text.text, options, pairing.columns(), targetTable, target.callback().database());
    ctx.out << "Text-Import (automatisch zugeordnet): " << records(appended) << " an " << target.shownName()
            << " angefügt (jetzt " << targetTable.recordCount() << ")"
            << (target.takenBack() ? ", zur Probe: wieder zurückgenommen\n" : "\n");
}

const bool registeredExport = tavik::cli::registerCommand(
    {QStringLiteral("csv-export"),
     QStringLiteral(
         "--db DB --out FILE [--code N | --separator C] [--quote] [--no-header] [--per-line] [--dos] "
         "[--utf8]"),
     QStringLiteral(
         "Exportiert die Schülerdaten in eine Textdatei (Standard: Trennzeichen \";\", Feldnamen, ANSI)."),
     runExport});

const bool registeredImport = tavik::cli::registerCommand(
    {QStringLiteral("csv-import"),
     QStringLiteral(
         "--db DB --in FILE [--code N | --separator C] [--quoted] [--no-header] [--dos] (--auto | --map "
         "\"Spalte=Feld,...\")"),
     QStringLiteral("Hängt die Zeilen einer Textdatei als Schüler an und meldet, wie viele es waren."),
     runImport});

const bool registeredDemo =
    tavik::cli::registerDemoStep({40, QStringLiteral("Text-Export und Text-Import (tavikcsvimex)"), runDemo});

} // namespace

} // namespace tavikcsv::cli
