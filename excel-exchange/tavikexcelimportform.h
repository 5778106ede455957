#pragma once

#include "dialog-frames/MetroStartClosedlg.h"
#include "excel-exchange/core/Pairing.h"
#include "excel-exchange/core/TableArea.h"
#include "excel-exchange/core/TranslationList.h"
#include "excel-exchange/tavikexceltype.h"
#include "platform/spreadsheet/SheetRows.h"

#include <QLocale>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QListWidget;
class QProgressBar;
class QToolButton;

namespace platform {
class FileNameEdit;
class SpinEdit;
} // namespace platform

namespace tavikexcelimex {

// The import dialog: opens a workbook, lists its worksheets, recognises the table on the chosen
// sheet, reads its headings, lets the user pair headings with fields of the pupil table (by
// hand or automatically) and appends one record per row or column.
class TFexcelim : public dialogframes::TMetroStartClosedialog {
    Q_OBJECT

public:
    explicit TFexcelim(platform::Application& app, QWidget* parent = nullptr);
    ~TFexcelim() override;

    void setDaten(const Texcelrec& daten) { fdaten = daten; }
    const Texcelrec& daten() const { return fdaten; }
    const PairingState& pairing() const { return m_pairing; }
    int startbtnzaehler() const { return m_pairing.pairingCount(); }
    // The status line of the last import that appended rows (empty before one did).
    const QString& lastSummary() const { return m_lastSummary; }

    // Prepares the dialog, shows it modally and releases the workbook when it has closed.
    int execute();

protected:
    bool mayClose() const override { return !isworking; }
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    // The constructor's steps: the controls with their names and hints (the workbook and sheet,
    // the area, the pairing lists), their places, the order of the tab key, the signals.
    void createControls();
    void createWorkbookControls();
    void createAreaControls();
    void createPairingControls();
    void layOutControls(QGridLayout* grid);
    void setTabOrders();
    void connectControls();
    void leseeinstellungen();
    void disconnect();
    void erkennetabelle();
    void leseueberschriften();
    TableArea area() const;
    TableLayout layoutChoice() const;
    void showLists();
    void changestartbtn();
    void setWorking(bool on);
    void showNextStep();
    void areaStartChanged();

    void ExcelFileDialogExit();
    void typedFileFinished();
    void TBBoxChange();
    void Ueb1zClick();
    void DatispClick();
    void Tabellenclick();
    void HinClick();
    void ZurueckClick();
    void UebereinstimmungClick();
    void StartbtnClick();

    Texcelrec fdaten;
    QLocale flcid;
    std::optional<TranslationList> translist;
    PairingState m_pairing;
    bool isworking = false;
    bool m_placed = false;
    QString m_lastSummary;
    QString m_openedFile; // the workbook last opened from the field
    // Set while the dialog itself fills the area numbers, so that only a change by the user
    // re-reads the headings.
    bool m_settingArea = false;

    // The workbook: an .xlsx is read row by row from its file in every pass over a sheet (area,
    // headings, transfer), other formats are held in memory.
    std::unique_ptr<platform::sheet::RowWorkbook> ewb;
    const platform::sheet::SheetRows* ews = nullptr;

    QLabel* mlabel;
    platform::FileNameEdit* ExcelFile;
    QComboBox* TBBox;
    platform::SpinEdit* AZeile;
    platform::SpinEdit* ASpalte;
    platform::SpinEdit* EZeile;
    platform::SpinEdit* ESpalte;
    QCheckBox* Ueb1z;
    QCheckBox* Datisp;
    QListWidget* excelliste;
    QListWidget* tavikliste;
    QToolButton* Hin;
    QToolButton* Zurueck;
    QToolButton* Uebereinstimmung;
    QProgressBar* Fortschritt;
    QWidget* m_content;
};

// The import dialog while showwindow(2) runs.
extern TFexcelim* Fexcelim;

} // namespace tavikexcelimex
