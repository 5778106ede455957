#pragma once

#include "dialog-frames/MetroStartClosedlg.h"
#include "report-cards/core/ReportWorkbook.h"
#include "report-cards/tavikzeugnistype.h"

#include <QVariant>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;

namespace platform {
class DateEdit;
class FileNameEdit;
} // namespace platform

namespace tavikzeugnis {

class RadioGroup;

// The report data workbook dialog: collects what every report of the class shares, writes the
// workbook (one row per pupil) and hands over to the template dialog for the mail merge. It stays
// open for further generations until the user closes it.
class Tfexcel : public dialogframes::TMetroStartClosedialog {
    Q_OBJECT

public:
    explicit Tfexcel(platform::Application& app, QWidget* parent = nullptr);

    const TZeugnisrec& daten() const { return m_fdaten; }
    void setdaten(const TZeugnisrec& daten) { m_fdaten = daten; }

    // Prepares the dialog from the record and shows it modally. Once the workbook is written the
    // dialog makes way for the template dialog and shows again only when the teacher goes back
    // from there; it returns when the teacher closes it or the reports are made.
    int execute();
    void setzewerte();
    QString bestimmeschuljahr() const;

    // The workbook path the file dialog returned last (empty before).
    QString exceldatei() const { return m_exceldatei.toString(); }
    bool isworking() const { return m_isworking; }

protected:
    bool mayClose() const override { return !m_isworking; }
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    // The constructor's steps: the status line, the fields every report shows (each beside its
    // label, row by row; returns the next free row), the signers' genders, the marks and the
    // progress bar, the order of the tab key, the signals.
    void createStatusLine(QWidget* content, QGridLayout* grid);
    int createReportFields(QWidget* content, QGridLayout* grid);
    void createChoices(QWidget* content, QGridLayout* grid, int row);
    void setTabOrders();
    void connectControls();
    void ExcelfileAfterDialog(const QString& name);
    void takeWorkbookName();
    void showWorkbookName();
    void StartbtnClick();
    void disconnect(bool witherror);
    // The template dialog; true when it made the reports, false when the teacher went back.
    bool dozeugnisgen();
    ReportValues currentValues() const;
    // Refuses, naming the field and giving it the focus, a date field that holds no date.
    void checkDateFields();
    // The last values of this class (and the dates of this half-year), kept beside the geometry.
    void restoreChoices();
    void saveChoices();
    // Where the gender choices are kept (the dialog's registry key) and for which class.
    static QString genderKey();
    QString classId() const;

    TZeugnisrec m_fdaten;
    QVariant m_exceldatei;
    bool m_isworking = false;
    // The workbook is written: the template dialog follows once this dialog has closed.
    bool m_handOver = false;
    int m_handOverLevel = 0;
    // The text each date field was given when the dialog was prepared (today or the kept date):
    // only a date the teacher changed is kept for the class.
    QList<QString> m_offeredDates;

    QLabel* m_exlbl;
    platform::FileNameEdit* m_Excelfile;
    QLineEdit* m_Schule;
    QLineEdit* m_Kst;
    platform::DateEdit* m_DAB;
    platform::DateEdit* m_DKonf;
    platform::DateEdit* m_dd;
    QLineEdit* m_FSchulleiter;
    QLineEdit* m_SJ;
    QLineEdit* m_NK;
    platform::DateEdit* m_Dwieder;
    QLineEdit* m_FUhrzeit;
    QLineEdit* m_Ort;
    QLineEdit* m_FKlassenlehrer;
    RadioGroup* m_Geschlecht_Klassenlehrer;
    RadioGroup* m_Geschlecht_Schulleiter;
    QCheckBox* m_Mitnoten;
    QProgressBar* m_Fortschritt;

    // The four date fields with the names they are kept and named under.
    struct DateField {
        platform::DateEdit* edit;
        QString caption;
    };
    QList<DateField> dateFields() const;
};

} // namespace tavikzeugnis
