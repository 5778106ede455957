#pragma once

#include "report-cards/core/ReportWorkbook.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform::data {
class DataSet;
}

namespace tavikzeugnis {

class ClassMarks;

// A pupil as the check sees them: the names the report prints and the stored gender.
struct CheckedPupil {
    QString name;
    QString vorname;
    QString geschlecht;
};

// What would come out wrong or doubtful on one pupil's report.
struct PupilFindings {
    QString pupil;             // "Vorname Name"
    bool withoutMarks = false; // no report row: marks and "Versetzt" stay empty
    // The stored gender when it is none of "W", "M", "D" (empty when there is none): the
    // templates then word the report for a boy.
    std::optional<QString> unknownGender;
    QStringList subjectsWithoutMark;  // printed as "---"
    bool promotionUndecided = false;  // "Versetzt" never set
    bool promotionEndangered = false; // "Versetzt" not ticked

    bool isEmpty() const {
        return !withoutMarks && !unknownGender && subjectsWithoutMark.isEmpty() && !promotionUndecided &&
               !promotionEndangered;
    }
};

// The check before the report workbook is written, shared by the report dialog and
// `tavik zeugnis`: per pupil what their report would show wrong or doubtful, how many reports
// say "Die Versetzung ist gefährdet.", and the dates that do not fit.
struct ReportCheck {
    QList<PupilFindings> pupils; // only pupils with a finding, in the pupil table's order
    int reportCount = 0;
    int endangeredReports = 0; // reports whose "Versetzt" stays empty
    QStringList dateFindings;

    bool isEmpty() const { return pupils.isEmpty() && endangeredReports == 0 && dateFindings.isEmpty(); }
    // One line per pupil with findings, then the count of endangered promotions and the dates.
    QStringList lines() const;
    // The line above the list: "Vor dem Druck bitte prüfen (6 Hinweise):".
    QString heading() const;
};

// The genders a report understands; anything else (also lower case, also empty) is unknown.
bool isKnownGender(const QString& geschlecht);

// The check of a class. `marks` are the class's marks (null: the reports are made without
// marks, and every report says promoted); `pupils` is the pupil table in the order `marks`
// was read. The dates are the texts of the dialog's fields (a cleared field is no date).
ReportCheck checkReports(const QList<CheckedPupil>& pupils, const ClassMarks* marks,
                         const QStringList& subjects, const ReportValues& values);

// The pupils of the pupil table from its first record (the cursor ends past the last); a missing
// "Geschlecht" field reads as empty.
QList<CheckedPupil> readCheckedPupils(platform::data::DataSet& pupils);

// The school year's first and last day from its text ("2026 / 2027": 01.08.2026 to 31.07.2027);
// nothing when the text is no school year.
std::optional<std::pair<QDate, QDate>> schoolYearDays(const QString& schuljahr);

} // namespace tavikzeugnis
