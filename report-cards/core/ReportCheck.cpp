#include "report-cards/core/ReportCheck.h"

#include "platform/data/DataSet.h"
#include "report-cards/core/ClassMarks.h"
#include "report-cards/core/tavikzeugnisproc.h"

#include <QRegularExpression>

namespace tavikzeugnis {

namespace {

QString shownName(const CheckedPupil& pupil) {
    const QString shown = QStringList{pupil.vorname.trimmed(), pupil.name.trimmed()}.join(u' ').trimmed();
    return shown.isEmpty() ? QStringLiteral("(ohne Namen)") : shown;
}

// A date field's text as a date; a cleared field or a text that is no date gives none.
QDate fieldDate(const QString& text) {
    return QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy"));
}

QString germanDate(const QDate& date) {
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

bool isClearedDate(const QString& text) {
    QString typed = text;
    typed.remove(u'.');
    return typed.trimmed().isEmpty();
}

QString pupilLine(const PupilFindings& f) {
    QStringList parts;
    if (f.withoutMarks)
        parts << QStringLiteral("keine Noten (Noten und „Versetzt“ bleiben leer)");
    if (f.unknownGender)
        parts << (f.unknownGender->isEmpty()
                      ? QStringLiteral("kein Geschlecht (das Zeugnis sagt „Der Schüler“)")
                      : QStringLiteral("unbekanntes Geschlecht „%1“ (das Zeugnis sagt „Der Schüler“)")
                            .arg(*f.unknownGender));
    if (!f.subjectsWithoutMark.isEmpty())
        parts << QStringLiteral("keine Note in %1").arg(f.subjectsWithoutMark.join(QStringLiteral(", ")));
    if (f.promotionUndecided)
        parts << QStringLiteral("„Versetzt“ ist nicht entschieden");
    if (f.promotionEndangered)
        parts << QStringLiteral("„Versetzt“ ist nicht angekreuzt");
    return QStringLiteral("%1: %2").arg(f.pupil, parts.join(QStringLiteral("; ")));
}

} // namespace

bool isKnownGender(const QString& geschlecht) {
    return geschlecht == QLatin1String("W") || geschlecht == QLatin1String("M") ||
           geschlecht == QLatin1String("D");
}

std::optional<std::pair<QDate, QDate>> schoolYearDays(const QString& schuljahr) {
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{4})\\s*/\\s*(\\d{4})\\s*$"));
    const QRegularExpressionMatch m = form.match(schuljahr);
    if (!m.hasMatch())
        return std::nullopt;
    const int first = m.captured(1).toInt();
    if (m.captured(2).toInt() != first + 1)
        return std::nullopt;
    // The school year of the report dialog begins in August (see bestimmeschuljahr).
    return std::pair{QDate(first, 8, 1), QDate(first + 1, 7, 31)};
}

ReportCheck checkReports(const QList<CheckedPupil>& pupils, const ClassMarks* marks,
                         const QStringList& subjects, const ReportValues& values) {
    ReportCheck check;
    check.reportCount = int(pupils.size());
    for (int p = 0; p < pupils.size(); ++p) {
        PupilFindings f;
        f.pupil = shownName(pupils[p]);
        if (!isKnownGender(pupils[p].geschlecht))
            f.unknownGender = pupils[p].geschlecht.trimmed();
        if (marks) {
            const ReportIndex::Row* row = marks->rowOf(p);
            if (!row) {
                f.withoutMarks = true;
                ++check.endangeredReports;
            } else {
                for (int j = 0; j < subjects.size(); ++j)
                    if (changefloattozeugnistext(j < row->marks.size() ? row->marks[j] : 0.0) ==
                        QLatin1String("---"))
                        f.subjectsWithoutMark << subjects[j];
                if (row->versetztUnset)
                    f.promotionUndecided = true;
                else if (!row->versetzt)
                    f.promotionEndangered = true;
                if (!row->versetzt)
                    ++check.endangeredReports;
            }
        }
        if (!f.isEmpty())
            check.pupils << f;
    }

    const QDate datum = fieldDate(values.datum);
    const QDate datumAb = fieldDate(values.datumAb);
    if (isClearedDate(values.datum))
        check.dateFindings << QStringLiteral(
            "Das Feld „Datum“ ist leer: die Zeugnisse tragen kein Ausgabedatum.");
    if (datum.isValid() && datumAb.isValid() && datum < datumAb)
        check.dateFindings << QStringLiteral("Das Ausgabedatum %1 liegt vor „Datum ab“ (%2).")
                                  .arg(germanDate(datum), germanDate(datumAb));
    if (datum.isValid()) {
        if (const auto year = schoolYearDays(values.schuljahr)) {
            if (datum < year->first || datum > year->second)
                check.dateFindings << QStringLiteral(
                                          "Das Ausgabedatum %1 liegt nicht im Schuljahr %2 (%3 bis %4).")
                                          .arg(germanDate(datum), values.schuljahr.trimmed(),
                                               germanDate(year->first), germanDate(year->second));
        } else {
            check.dateFindings
                << QStringLiteral("„%1“ ist kein Schuljahr wie „2026 / 2027“.").arg(values.schuljahr);
        }
    }
    return check;
}

QStringList ReportCheck::lines() const {
    QStringList out;
    for (const PupilFindings& f : pupils)
        out << pupilLine(f);
    if (endangeredReports > 0)
        out << (reportCount == 1 ? QStringLiteral("Das Zeugnis sagt „Die Versetzung ist gefährdet.“")
                : endangeredReports == 1
                    ? QStringLiteral("1 von %1 Zeugnissen sagt „Die Versetzung ist gefährdet.“")
                          .arg(reportCount)
                    : QStringLiteral("%1 von %2 Zeugnissen sagen „Die Versetzung ist gefährdet.“")
                          .arg(endangeredReports)
                          .arg(reportCount));
    out << dateFindings;
    return out;
}

QString ReportCheck::heading() const {
    const int count = int(lines().size());
    return count == 1 ? QStringLiteral("Vor dem Druck bitte prüfen (1 Hinweis):")
                      : QStringLiteral("Vor dem Druck bitte prüfen (%1 Hinweise):").arg(count);
}

QList<CheckedPupil> readCheckedPupils(platform::data::DataSet& pupils) {
    platform::data::Field* name = pupils.findField(QStringLiteral("Name"));
    platform::data::Field* vorname = pupils.findField(QStringLiteral("Vorname"));
    platform::data::Field* geschlecht = pupils.findField(QStringLiteral("Geschlecht"));
    QList<CheckedPupil> list;
    for (pupils.first(); !pupils.eof(); pupils.next())
        list.push_back({name ? name->asString() : QString(), vorname ? vorname->asString() : QString(),
                        geschlecht ? geschlecht->asString() : QString()});
    return list;
}

} // namespace tavikzeugnis
