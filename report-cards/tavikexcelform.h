#pragma once

#include "dialog-frames/MetroStartClosedlg.h"
#include "report-cards/tavikzeugnistype.h"

#include <QVariant>

class QCheckBox;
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

    // Prepares the dialog from the record and shows it modally.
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
    void ExcelfileAfterDialog(const QString& name);
    void takeWorkbookName();
    void showWorkbookName();
    void StartbtnClick();
    void disconnect(bool witherror);
    void dozeugnisgen();
    // Where the gender choices are kept (the dialog's registry key) and for which class.
    static QString genderKey();
    QString classId() const;

    TZeugnisrec m_fdaten;
    QVariant m_exceldatei;
    bool m_isworking = false;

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
};

} // namespace tavikzeugnis
