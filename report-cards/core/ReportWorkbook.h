#pragma once

#include "report-cards/core/DefinitionList.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

namespace platform::data {
class DataSet;
}
namespace platform::sheet {
class Workbook;
class Worksheet;
} // namespace platform::sheet

namespace tavikzeugnis {

class ClassMarks;

// What every report of the class shares, as the report dialog's fields hold it. Date fields
// carry the field's text; a cleared date field (text ".  ." once trimmed) gives empty cells.
struct ReportValues {
    QString schule;
    QString klassenstufe; // the class name, such as "3a"
    QString schuljahr;
    QString datumAb;
    QString neueKlasse;
    QString konferenzbeschluss;
    QString wiederbeginn;
    QString uhrzeit;
    QString datum;
    QString schulort;
    QString schulleiter;
    bool schulleiterWeiblich = false;
    QString klassenlehrer;
    bool klassenlehrerWeiblich = false;
    bool mitNoten = true;
};

// The values the report dialog starts with for a class: dates of `today` in the short German
// form, the school year and next class of the rules, "9:00 - 12:45", both genders male.
// Throws platform::Error when the class name holds no digit.
ReportValues defaultReportValues(const QString& schule, const QString& klassenname, const QString& ort,
                                 const QString& schulleitung, const QString& klassenlehrer,
                                 const QDate& today);

// The text a fixed column gets in a pupil row: `value`, or empty when `check` is the text of a
// cleared date field.
QString fixedCellText(const QString& value, const QString& check);

// The columns of the report workbook (1-based): the columns named by "Zeugnisoutput.txt", the
// fourteen fixed columns "Schule" ... "Geschlecht_Klassenlehrer", "Versetzt", the subjects (with
// marks only) and the columns of "Zeugnisoutputadd.txt" (without heading).
struct ReportLayout {
    QStringList headings; // one per column; empty for the extra columns
    int versetztColumn = 0;
    int firstSubjectColumn = 0;
    int subjectCount = 0;
    int firstAddColumn = 0;
};
ReportLayout reportLayout(const DefinitionList& output, const QStringList& subjects, bool mitNoten,
                          int addCount);

// Writes the heading row and one row per pupil (from the pupil table's first record, which it
// leaves past its last) into `sheet`, every cell as text. `marks` are the class's marks read
// from the same pupil table; null writes the report without marks. A field of
// "Zeugnisoutput.txt" that the pupil table lacks throws platform::Error naming it and the fields
// there are. `pump` (may be empty) is called after every pupil row so that a window stays alive.
void writeReportSheet(platform::sheet::Worksheet& sheet, platform::data::DataSet& pupils,
                      const ClassMarks* marks, const QStringList& subjects, const DefinitionList& output,
                      const DefinitionList& add, const ReportValues& values,
                      const std::function<void()>& pump = {});

// The whole generation: reads the two definition files from `definitionsFolder`, builds a new
// workbook with the single worksheet "Tabelle1" and saves it to `path` (beside the target first,
// so an older file survives every failure). With marks, `report` must be open; otherwise the
// workbook is written without marks.
void writeReportWorkbook(const QString& path, platform::data::DataSet& pupils,
                         platform::data::DataSet* report, const QStringList& subjects,
                         const QString& definitionsFolder, const ReportValues& values,
                         const std::function<void()>& pump = {});

// Throws platform::Error with a German message when `path` names no file (empty or blank), as
// writeReportWorkbook does before anything is built.
void checkWorkbookPath(const QString& path);

// The workbook writeReportWorkbook saves, built in memory: the single worksheet "Tabelle1"
// filled by writeReportSheet from the definition files in `definitionsFolder`. `marks` as below.
platform::sheet::Workbook buildReportWorkbook(platform::data::DataSet& pupils, const ClassMarks* marks,
                                              const QStringList& subjects, const QString& definitionsFolder,
                                              const ReportValues& values,
                                              const std::function<void()>& pump = {});

// The same with the class's marks read beforehand (ClassMarks::read on `pupils`), so that the
// caller can name the pupils without marks first; null writes the workbook without marks.
void writeReportWorkbook(const QString& path, platform::data::DataSet& pupils, const ClassMarks* marks,
                         const QStringList& subjects, const QString& definitionsFolder,
                         const ReportValues& values, const std::function<void()>& pump = {});

} // namespace tavikzeugnis
