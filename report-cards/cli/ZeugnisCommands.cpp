// `tavik zeugnis`: the report data workbook and the report cards of a class without windows, on
// the same core as the report add-on; and the demo step that produces the demo class's reports.
#include "addon-base/TemplateSlots.h"
#include "addon-base/tavikbpldef.h"
#include "addon-base/tavikcli.h"
#include "addon-base/tavikfiles.h"
#include "platform/core/Error.h"
#include "platform/data/CheckedCast.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Table.h"
#include "platform/spreadsheet/Workbook.h"
#include "platform/wordprocessor/WordApplication.h"
#include "report-cards/core/ClassMarks.h"
#include "report-cards/core/ReportCheck.h"
#include "report-cards/core/ReportMerge.h"
#include "report-cards/core/ReportPdf.h"
#include "report-cards/core/ReportWorkbook.h"
#include "report-cards/core/SchoolCalendar.h"
#include "report-cards/core/SignerGender.h"
#include "report-cards/core/TemplateChoice.h"

#include <QCommandLineParser>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <future>
#include <optional>

namespace tavikzeugnis::cli {

namespace {

using tavik::cli::Context;

struct Produced {
    QString workbook;
    QString templ;
    QString merged;
    int pupils = 0;
};

// Who signs: the report dialog's two gender choices. Unset, the name's form of address decides
// as in the dialog ("Frau …" weiblich, "Herr …" männlich, else männlich).
struct Signers {
    std::optional<bool> klassenlehrerin;
    std::optional<bool> schulleiterin;
};

bool isWoman(const std::optional<bool>& chosen, const QString& name) {
    return chosen ? *chosen : initialGender(std::nullopt, name) == Gender::Weiblich;
}

// --klassenlehrerin / --klassenlehrer (and the same for the head): one of the two, or none.
std::optional<bool> chosenGender(const QCommandLineParser& parser, const QString& woman, const QString& man) {
    if (parser.isSet(woman) && parser.isSet(man))
        throw tavik::cli::UsageError(QStringLiteral("--%1 und --%2 schließen einander aus.").arg(woman, man));
    if (parser.isSet(woman))
        return true;
    if (parser.isSet(man))
        return false;
    return std::nullopt;
}

// The values of the fixed columns: the class's, with the signers' forms and the marks wanted.
ReportValues reportValuesOf(tavik::Icallback& cb, const QString& klasse, const Signers& signers,
                            bool ohneNoten, const QDate& today) {
    ReportValues values = defaultReportValues(
        cb.Info(tavik::TinfoCommand::TI_Schule), klasse, cb.Info(tavik::TinfoCommand::TI_Ort),
        cb.Info(tavik::TinfoCommand::TI_Schulleitung), cb.Info(tavik::TinfoCommand::TI_Klassenlehrer), today);
    values.mitNoten = !ohneNoten;
    values.klassenlehrerWeiblich =
        isWoman(signers.klassenlehrerin, cb.Info(tavik::TinfoCommand::TI_Klassenlehrer));
    values.schulleiterWeiblich =
        isWoman(signers.schulleiterin, cb.Info(tavik::TinfoCommand::TI_Schulleitung));
    return values;
}

// The check before printing on `err`; with `strict` any finding stops the run.
void reportFindings(const ReportCheck& check, bool strict, QTextStream& err) {
    if (check.isEmpty())
        return;
    err << check.heading() << '\n';
    for (const QString& line : check.lines())
        err << "- " << line << '\n';
    err.flush();
    if (strict)
        throw platform::Error(
            QStringLiteral("Mit --streng wird nichts geschrieben, solange die Prüfung vor dem Druck etwas "
                           "findet."),
            QStringLiteral("%1 findings").arg(check.lines().size()));
}

// The template of the merge: the file given, else the slot given, else the slot the class and
// the day choose; its twin without marks where the merge has none.
QString chosenTemplate(tavik::Icallback& cb, const QString& templateFile, int slot, const QString& klasse,
                       const QDate& today, bool ohneNoten) {
    if (!templateFile.isEmpty()) {
        checkTemplatePath(QFileInfo(templateFile).fileName(), templateFile);
        return templateFile;
    }
    const QList<TemplateSlot> configured = readTemplateSlots(cb.filename());
    int index = -1;
    if (slot > 0) {
        for (int i = 0; i < configured.size(); ++i)
            if (configured[i].ind == slot)
                index = i;
        if (index < 0)
            throw platform::Error(
                QStringLiteral("Für „%1“ (Vorlage %2) ist keine Zeugnisvorlage eingetragen.")
                    .arg(tavik::templateslots::caption(slot))
                    .arg(slot));
    } else {
        index = berechneitemindex(configured, klassenstufeAusName(klasse), today);
        if (index < 0)
            throw platform::Error(QStringLiteral("Für die Klasse „%1“ ist heute keine Zeugnisvorlage "
                                                 "eingetragen; wählen Sie eine mit --slot oder --template.")
                                      .arg(klasse));
    }
    checkTemplatePath(configured[index].caption, configured[index].pfad);
    return templateForMerge(configured[index].pfad, !ohneNoten);
}

// Writes the workbook and merges it with the chosen template (the class's preselected one when
// neither a slot nor a file is given). `out` gets the workbook's name once it is saved; `err` gets
// the check before printing (what would come out wrong or doubtful); the run goes on unless
// `strict`, which makes any finding an error before anything is written.
Produced produce(tavik::Icallback& cb, const QString& workbook, int slot, const QString& templateFile,
                 const QString& order, bool ohneNoten, const Signers& signers, bool strict, QTextStream& out,
                 QTextStream& err) {
    platform::data::Table& pupils =
        platform::data::checkedCast<platform::data::Table>(cb.table(tavik::TDBTables::TDB_TavikTable));
    platform::data::ClientDataSet* report = cb.ClientTable(tavik::TDBTables::TDB_TavikZeugnis);
    QStringList* subjects = cb.stringlisten(tavik::Tstringlisten::TSTR_Zeugnis);
    const QString klasse = cb.Info(tavik::TinfoCommand::TI_Klassenstufe);
    const QDate today = QDate::currentDate();
    const ReportValues values = reportValuesOf(cb, klasse, signers, ohneNoten, today);
    checkWorkbookPath(workbook);
    Produced produced;
    produced.workbook = QFileInfo(workbook).absoluteFilePath();
    produced.pupils = pupils.recordCount();
    const QStringList subjectList = subjects ? *subjects : QStringList();
    std::optional<ClassMarks> marks;
    if (!ohneNoten && report && report->active())
        marks = ClassMarks::read(pupils, *report, subjectList);
    reportFindings(checkReports(readCheckedPupils(pupils), marks ? &*marks : nullptr, subjectList, values),
                   strict, err);
    // The workbook is saved on a thread of its own while the merge reads the same workbook from
    // memory: the file is the user's, the merge need not read it back. Leaving this function
    // waits for the saving however it ends.
    const platform::sheet::Workbook book =
        buildReportWorkbook(pupils, marks ? &*marks : nullptr, subjectList, tavik::getdefpath(), values);
    std::future<void> saving =
        std::async(std::launch::async, [&book, &produced] { book.saveAs(produced.workbook); });

    produced.templ = chosenTemplate(cb, templateFile, slot, klasse, today, ohneNoten);
    produced.merged =
        mergeReports(QFileInfo(produced.templ).absoluteFilePath(), produced.workbook, book, order);
    for (const QString& note : platform::word::mergeNotes(produced.workbook, produced.templ))
        err << note << '\n';
    try {
        saving.get();
    } catch (...) {
        // Without its workbook the run has failed, as when the workbook was written first: the
        // document just made is given up with it.
        QFile::remove(produced.merged);
        throw;
    }
    out << "Steuerdatei: " << QDir::toNativeSeparators(produced.workbook) << '\n';
    return produced;
}

QString orderFromOption(const QString& sort) {
    if (sort.isEmpty() || sort == QLatin1String("kein"))
        return sortOrderForChoice(0);
    if (sort == QLatin1String("geschlecht-name"))
        return sortOrderForChoice(1);
    if (sort == QLatin1String("name-geschlecht"))
        return sortOrderForChoice(2);
    throw platform::Error(QStringLiteral("Unbekannte Sortierung „%1“; erlaubt sind kein, geschlecht-name und "
                                         "name-geschlecht.")
                              .arg(sort));
}

int runZeugnis(const QStringList& args, Context& ctx) {
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("db"), QStringLiteral("Klassendatei"), QStringLiteral("DB")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("Steuerdatei"), QStringLiteral("WORKBOOK.xlsx")});
    parser.addOption({QStringLiteral("slot"), QStringLiteral("Vorlage 1 bis 6"), QStringLiteral("N")});
    parser.addOption({QStringLiteral("template"),
                      QStringLiteral("Zeugnisvorlage (.docx, .dotx, .odt oder .ott)"),
                      QStringLiteral("FILE.docx|FILE.odt")});
    parser.addOption({QStringLiteral("pdf"), QStringLiteral("auch als PDF speichern (mit LibreOffice)")});
    parser.addOption({QStringLiteral("sort"), QStringLiteral("Sortierung"), QStringLiteral("ORDNUNG")});
    parser.addOption({QStringLiteral("ohne-noten"), QStringLiteral("ohne Noten")});
    parser.addOption({QStringLiteral("streng"),
                      QStringLiteral("nichts schreiben, wenn die Prüfung vor dem Druck etwas findet")});
    parser.addOption({QStringLiteral("klassenlehrerin"), QStringLiteral("die Klasse leitet eine Frau")});
    parser.addOption({QStringLiteral("klassenlehrer"), QStringLiteral("die Klasse leitet ein Mann")});
    parser.addOption({QStringLiteral("schulleiterin"), QStringLiteral("die Schule leitet eine Frau")});
    parser.addOption({QStringLiteral("schulleiter"), QStringLiteral("die Schule leitet ein Mann")});
    tavik::cli::parseArguments(parser, args);
    const QString db = tavik::cli::requiredValue(parser, QStringLiteral("db"));
    const QString workbook = tavik::cli::requiredValue(parser, QStringLiteral("out"));
    if (parser.isSet(QStringLiteral("slot")) && parser.isSet(QStringLiteral("template")))
        throw platform::Error(QStringLiteral("--slot und --template schließen sich aus."));
    int slot = 0;
    if (parser.isSet(QStringLiteral("slot"))) {
        bool ok = false;
        slot = parser.value(QStringLiteral("slot")).toInt(&ok);
        if (!ok || slot < 1 || slot > 6)
            throw platform::Error(QStringLiteral("--slot erwartet eine Zahl von 1 bis 6, nicht „%1“.")
                                      .arg(parser.value(QStringLiteral("slot"))));
    }
    const QString order = orderFromOption(parser.value(QStringLiteral("sort")));
    tavik::Icallback* cb = ctx.openClass(db);
    const Signers signers{
        chosenGender(parser, QStringLiteral("klassenlehrerin"), QStringLiteral("klassenlehrer")),
        chosenGender(parser, QStringLiteral("schulleiterin"), QStringLiteral("schulleiter"))};
    const Produced produced = produce(*cb, workbook, slot, parser.value(QStringLiteral("template")), order,
                                      parser.isSet(QStringLiteral("ohne-noten")), signers,
                                      parser.isSet(QStringLiteral("streng")), ctx.err, ctx.err);
    ctx.out << QDir::toNativeSeparators(produced.merged) << '\n';
    if (parser.isSet(QStringLiteral("pdf"))) {
        ctx.out.flush();
        ctx.err << "PDF wird mit LibreOffice erzeugt …" << '\n';
        ctx.err.flush();
        const QString pdf = saveReportsAsPdf(produced.merged, produced.workbook, produced.templ);
        ctx.out << QDir::toNativeSeparators(pdf) << '\n';
    }
    return 0;
}

// The demo class gets the six built templates in its slots (those not set yet) and its reports.
void runDemo(Context& ctx, const QString& dbPath, const QString& outDir) {
    tavik::templateslots::presetShippedTemplates();
    tavik::Icallback* cb = ctx.openClass(dbPath);
    const QString workbook = QDir(outDir).filePath(QStringLiteral("Zeugnisse-Steuerdatei.xlsx"));
    // The names' forms of address decide: Frau Sabine Krause, Herr Dr. Michael Brandt.
    const Produced produced = produce(*cb, workbook, 0, QString(), sortOrderForChoice(1), false, Signers{},
                                      false, ctx.out, ctx.err);
    ctx.out << "Zeugnisse (" << produced.pupils
            << " Schüler, sortiert nach Geschlecht und Name): " << QDir::toNativeSeparators(produced.merged)
            << '\n';
}

const bool registered = tavik::cli::registerCommand(
    {QStringLiteral("zeugnis"),
     QStringLiteral(
         "--db DB --out WORKBOOK.xlsx [--slot N | --template FILE.docx|FILE.odt] "
         "[--sort kein|geschlecht-name|name-geschlecht] [--ohne-noten] [--klassenlehrerin|--klassenlehrer] "
         "[--schulleiterin|--schulleiter] [--pdf] [--streng]"),
     QStringLiteral(
         "Schreibt die Steuerdatei der Zeugnisse, führt den Seriendruck aus und nennt das Dokument."),
     runZeugnis});

const bool registeredDemo =
    tavik::cli::registerDemoStep({50, QStringLiteral("Zeugnisse (Tavikwordzeugnis)"), runDemo});

} // namespace

} // namespace tavikzeugnis::cli
