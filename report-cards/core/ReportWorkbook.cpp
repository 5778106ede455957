/*
 * Builds the workbook that feeds the report merge: a heading row, then one row per pupil. The
 * writeReportWorkbook overload that takes the report table reads the marks and passes them to the
 * other overload, which checks the path, has buildReportWorkbook load the definitions and fill the
 * sheet, and saves last. reportLayout fixes the column positions, and writeReportSheet fills its
 * cells in that same order, so the two must change together. Whether marks appear is decided below
 * the first overload by the `marks` pointer alone, not by ReportValues::mitNoten.
 */
#include "report-cards/core/ReportWorkbook.h"

#include "addon-base/tavikeximconst.h"
#include "platform/core/Error.h"
#include "platform/data/DataSet.h"
#include "platform/data/RecordSource.h"
#include "platform/spreadsheet/Workbook.h"
#include "report-cards/core/ClassMarks.h"
#include "report-cards/core/SchoolCalendar.h"
#include "report-cards/core/tavikzeugnisproc.h"

#include <QDir>
#include <optional>

namespace tavikzeugnis {

namespace {

// Compared after trimming, which cuts blanks at the ends only: "  .  .    " becomes this text with
// its two inner blanks intact.
const QString kClearedDate = QStringLiteral(".  .");

QString gender(bool weiblich) {
    return QString(QChar(weiblich ? tavik::ceximweiblich : tavik::ceximmaennlich));
}

// Day and month keep their leading zero, so 1 February 2025 gives "01.02.2025"; an invalid date
// gives an empty string.
QString germanDate(const QDate& date) {
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

// The fourteen fixed columns in their order, with the text each pupil row gets.
QList<std::pair<QString, QString>> fixedColumns(const ReportValues& v) {
    // Headings and cell texts both come from this one list, reportLayout using the first of each
    // pair and writeReportSheet the second. Reordering or adding a pair therefore moves both
    // together.
    return {
        {tavik::CeximSchule, v.schule},
        {tavik::CeximKlassenstufe, v.klassenstufe},
        {tavik::Ceximschuljahr, v.schuljahr},
        {tavik::Ceximdatumab, v.datumAb},
        {tavik::Ceximneueklasse, v.neueKlasse},
        {tavik::CeximKonferenzbeschluss, v.konferenzbeschluss},
        {tavik::Ceximwiederbeginn, v.wiederbeginn},
        {tavik::CeximUhrzeit, v.uhrzeit},
        {tavik::Ceximdatum, v.datum},
        {tavik::Ceximschulort, v.schulort},
        {tavik::CeximSchulleiter, v.schulleiter},
        {tavik::ceximgschulleiter, gender(v.schulleiterWeiblich)},
        {tavik::CeximKlassenlehrer, v.klassenlehrer},
        {tavik::ceximgklassenlehrer, gender(v.klassenlehrerWeiblich)},
    };
}

} // namespace

// Both gender flags and mitNoten keep the defaults of ReportValues. The error for a class name
// without a digit comes out of bestimmeneueklasse.
ReportValues defaultReportValues(const QString& schule, const QString& klassenname, const QString& ort,
                                 const QString& schulleitung, const QString& klassenlehrer,
                                 const QDate& today) {
    ReportValues v;
    v.schule = schule;
    v.klassenstufe = klassenname;
    v.schuljahr = bestimmeschuljahr(today);
    v.datumAb = germanDate(today);
    v.neueKlasse = bestimmeneueklasse(klassenname);
    v.konferenzbeschluss = germanDate(today);
    v.wiederbeginn = germanDate(today);
    v.uhrzeit = QStringLiteral("9:00 - 12:45");
    v.datum = germanDate(today);
    v.schulort = ort;
    v.schulleiter = schulleitung;
    v.klassenlehrer = klassenlehrer;
    return v;
}

// Only `check` is trimmed for the comparison; `value` is returned with its blanks as it stands.
QString fixedCellText(const QString& value, const QString& check) {
    return check.trimmed() == kClearedDate ? QString() : value;
}

// Appends the headings from left to right and derives each column number from the list's length at
// that moment. With 2 output entries, 3 subjects, marks and 1 extra column, the fixed columns are
// 3 to 16, "Versetzt" is 17, the subjects 18 to 20 and the extra column 21. Without marks
// subjectCount stays 0 and the extra column moves up to 18.
ReportLayout reportLayout(const DefinitionList& output, const QStringList& subjects, bool mitNoten,
                          int addCount) {
    ReportLayout layout;
    for (const auto& entry : output.entries())
        layout.headings << entry.value;
    // Only the headings are wanted here, so empty values will do.
    for (const auto& [heading, text] : fixedColumns(ReportValues{}))
        layout.headings << heading;
    layout.headings << tavik::Ceximversetzt;
    // The heading is already in the list, so its length is the 1-based number of this column.
    layout.versetztColumn = int(layout.headings.size());
    layout.firstSubjectColumn = layout.versetztColumn + 1;
    if (mitNoten) {
        layout.headings << subjects;
        layout.subjectCount = int(subjects.size());
    }
    // Taken before the extra headings are appended, hence the 1 added to the length.
    layout.firstAddColumn = int(layout.headings.size()) + 1;
    for (int i = 0; i < addCount; ++i)
        layout.headings << QString();
    return layout;
}

namespace {

// The fields the definition file names, each of which must exist before anything is written.
QVector<int> outputFieldIndexes(const platform::data::DataSet& pupils, const DefinitionList& output) {
    // The result keeps the order of the definition entries, which is also the order of the sheet's
    // first columns. Blanks around a field name are ignored in the lookup.
    QVector<int> indexes;
    for (const auto& entry : output.entries()) {
        const platform::data::Field* field = pupils.findField(entry.name.trimmed());
        if (!field)
            throw platform::Error(
                QStringLiteral("Das Feld „%1“ aus „%2“ gibt es in der Schülertabelle nicht.\n"
                               "Vorhandene Felder: %3")
                    .arg(entry.name, DefinitionList::outputFileName(),
                         pupils.fieldNames().join(QStringLiteral(", "))),
                QStringLiteral("pupil field %1 missing").arg(entry.name));
        indexes << field->index();
    }
    return indexes;
}

void writeHeadings(platform::sheet::Worksheet& sheet, const ReportLayout& layout) {
    // The list counts from 0 and the sheet from 1. Cells of the extra columns, whose heading is
    // empty, are not written.
    for (int c = 0; c < layout.headings.size(); ++c)
        if (!layout.headings[c].isEmpty())
            sheet.setCellText(1, c + 1, layout.headings[c]);
}

// The promotion mark and the marks of a pupil with a row in the report table.
void writeMarks(platform::sheet::Worksheet& sheet, int row, const ReportLayout& layout,
                const ReportIndex::Row* found) {
    // Without a report row the pupil's "Versetzt" and subject cells are left unwritten, whereas a
    // row that lacks a mark shows "---".
    if (!found)
        return;
    sheet.setCellText(row, layout.versetztColumn, found->versetzt ? QStringLiteral("X") : QString());
    // A row with fewer marks than subjects is filled up with 0.0, which becomes "---", so marks[j]
    // is never read past its end.
    for (int j = 0; j < layout.subjectCount; ++j)
        sheet.setCellText(row, layout.firstSubjectColumn + j,
                          changefloattozeugnistext(j < found->marks.size() ? found->marks[j] : 0.0));
}

} // namespace

void writeReportSheet(platform::sheet::Worksheet& sheet, platform::data::DataSet& pupils,
                      const ClassMarks* marks, const QStringList& subjects, const DefinitionList& output,
                      const DefinitionList& add, const ReportValues& values,
                      const std::function<void()>& pump) {
    const bool mitNoten = marks != nullptr;
    // Resolved before the sheet is touched, so an unknown field throws while the sheet is still
    // unchanged.
    const QVector<int> outputFields = outputFieldIndexes(pupils, output);
    sheet.setTextFormat(true);
    const ReportLayout layout = reportLayout(output, subjects, mitNoten, add.count());
    writeHeadings(sheet, layout);

    const auto fixed = fixedColumns(values);
    pupils.first(); // also finishes a pending edit of the host's record
    const auto source = platform::data::openRecordSource(pupils, outputFields);
    // Row 1 holds the headings, so the first pupil goes to row 2 while `position` counts from 0
    // for rowOf. The marks must therefore have been read from the same pupils in the same order.
    for (int row = 2, position = 0; source->next(); ++row, ++position) {
        // Runs through the output columns and on through the fixed ones; from "Versetzt" on, the
        // column numbers come from the layout.
        int column = 1;
        // `c` is the place in outputFields, the list the source was opened with, not the field's
        // index in the pupil table.
        for (int c = 0; c < outputFields.size(); ++c)
            sheet.setCellText(row, column++, source->text(c).toString());
        for (const auto& [heading, text] : fixed)
            sheet.setCellText(row, column++, fixedCellText(text, text));
        // Without marks each pupil is entered as promoted, since no report row is consulted.
        if (mitNoten)
            writeMarks(sheet, row, layout, marks->rowOf(position));
        else
            sheet.setCellText(row, layout.versetztColumn, QStringLiteral("X"));
        // The extra columns repeat the definition's value in each pupil row; nothing is looked up
        // in the pupil table.
        for (int j = 0; j < add.count(); ++j)
            sheet.setCellText(row, layout.firstAddColumn + j, add.entries()[j].value);
        if (pump)
            pump();
    }
    // The host's table ends at its end, as after walking it.
    if (!source->walksDataSet()) {
        // A source that does not walk the data set leaves its cursor behind, so last() and next()
        // move it past the final record.
        pupils.last();
        pupils.next();
    }
}

void writeReportWorkbook(const QString& path, platform::data::DataSet& pupils,
                         platform::data::DataSet* report, const QStringList& subjects,
                         const QString& definitionsFolder, const ReportValues& values,
                         const std::function<void()>& pump) {
    std::optional<ClassMarks> marks;
    if (values.mitNoten && report && report->active())
        marks = ClassMarks::read(pupils, *report, subjects);
    // The conditional has the type ClassMarks*, which selects the overload below instead of
    // calling this one again. A null or closed report table, or mitNoten switched off, leaves
    // `marks` empty and passes null.
    writeReportWorkbook(path, pupils, marks ? &*marks : nullptr, subjects, definitionsFolder, values, pump);
}

void checkWorkbookPath(const QString& path) {
    if (path.trimmed().isEmpty())
        throw platform::Error(QStringLiteral("Es ist keine Excel-Datei für die Steuerdatei angegeben."),
                              QStringLiteral("empty workbook path"));
}

platform::sheet::Workbook buildReportWorkbook(platform::data::DataSet& pupils, const ClassMarks* marks,
                                              const QStringList& subjects, const QString& definitionsFolder,
                                              const ReportValues& values, const std::function<void()>& pump) {
    // Both definition files are loaded before the workbook is created.
    const DefinitionList output =
        DefinitionList::load(QDir(definitionsFolder).filePath(DefinitionList::outputFileName()));
    const DefinitionList add =
        DefinitionList::load(QDir(definitionsFolder).filePath(DefinitionList::addFileName()));
    platform::sheet::Workbook book = platform::sheet::Workbook::create();
    writeReportSheet(book.worksheet(1), pupils, marks, subjects, output, add, values, pump);
    return book;
}

void writeReportWorkbook(const QString& path, platform::data::DataSet& pupils, const ClassMarks* marks,
                         const QStringList& subjects, const QString& definitionsFolder,
                         const ReportValues& values, const std::function<void()>& pump) {
    // Checked first, so a blank path fails before the definitions are loaded or the pupil cursor
    // is moved.
    checkWorkbookPath(path);
    // Written beside the target and renamed over it when complete: an older file is never
    // deleted first.
    buildReportWorkbook(pupils, marks, subjects, definitionsFolder, values, pump).saveAs(path);
}

} // namespace tavikzeugnis
