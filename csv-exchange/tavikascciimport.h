#pragma once

// The import dialog: pupils from a delimited text file, with the pairing of the file's columns
// and the table's fields.

#include "csv-exchange/Tavikcsvtype.h"
#include "csv-exchange/core/CsvImporter.h"
#include "dialog-frames/MetroOkCancelHelpdlg.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QRadioButton;
class QToolButton;

namespace platform {
class FileNameEdit;
class SpinEdit;
} // namespace platform

namespace tavikcsvimex {

class TAsciiimport : public dialogframes::TMetroOkCancelHelp {
    Q_OBJECT

public:
    explicit TAsciiimport(platform::Application& app, QWidget* parent = nullptr);

    const Tcsvrec& daten() const { return fdaten; }
    void setdaten(const Tcsvrec& daten) { fdaten = daten; }

    // Fills the table fields and shows the dialog; OK imports, and the dialog closes with OK once
    // the import succeeded. Returns the modal result.
    int execute();
    // Appends one record per line of the file (blank lines append none), all or nothing; returns
    // the number appended and keeps the summary (lastSummary). Errors reach the caller with line,
    // field and value.
    int makeimport();
    // "Import beendet: n Schülerinnen und Schüler angefügt, m leere Zeilen ausgelassen." after
    // an import that succeeded; empty before. The host shows it once the dialog has closed.
    const QString& lastSummary() const { return m_lastSummary; }
    // The choices of the dialog as import options.
    tavikcsv::ImportOptions options() const;
    int okbtnzaehler() const { return fpairing.pairedCount(); }
    const tavikcsv::FieldPairing& pairing() const { return fpairing; }

    void ImportdateiChange();
    void FeldcharChange();
    void SEAnsiChange();
    void TabulatorClick();
    void HINClick();
    void UebereinstimmungClick();
    void ZurueckClick();
    // Reads the file's header into the left list.
    void fuelleimportliste();
    void changeokbtn();

protected:
    bool mayClose() const override { return !isworking; }
    // Imports while the dialog is open: it closes when every line is in, and stays open with the
    // reason (line, field, value) when one fails, for another try.
    void OkBtnClick() override;

private:
    // The constructor's steps: the controls with their names and hints, their places, the order
    // of the tab key, the signals.
    void createControls(QWidget* content);
    void layOutControls(QGridLayout* grid);
    void setTabOrders();
    void connectControls();
    void AdvMetroFormCreate();
    void fillTableFields();
    void showLists();
    void showProblem(const QString& text);

    Tcsvrec fdaten;
    tavikcsv::FieldPairing fpairing;
    bool fileready = false;
    bool isworking = false;
    QString m_lastSummary;

    QLabel* Label1;
    platform::FileNameEdit* Importdatei;
    QRadioButton* Feldtrenner;
    QLineEdit* Feldchar;
    QLabel* Label2;
    platform::SpinEdit* SEAnsi;
    QCheckBox* Tabulator;
    QCheckBox* Zeichensatz;
    QCheckBox* Feldnamen;
    QRadioButton* Absatztrenner;
    QCheckBox* Dosdaten;
    QLabel* Label4;
    QListWidget* Felderimport;
    QLabel* Label3;
    QListWidget* FelderTabelle;
    QToolButton* HIN;
    QToolButton* Zurueck;
    QToolButton* Uebereinstimmung;
    QLabel* lblMeldung;
    QProgressBar* Fortschritt;
};

} // namespace tavikcsvimex
