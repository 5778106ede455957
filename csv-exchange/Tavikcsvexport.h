#pragma once

// The export dialog: the pupil table to a delimited text file.

#include "csv-exchange/Tavikcsvtype.h"
#include "csv-exchange/core/CsvExportRules.h"
#include "dialog-frames/Metrookcanceldlg.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace platform {
class FileNameEdit;
class SpinEdit;
} // namespace platform

namespace tavikcsvimex {

class Tfrmexport : public dialogframes::TMetroOkCancel {
    Q_OBJECT

public:
    explicit Tfrmexport(platform::Application& app, QWidget* parent = nullptr);

    const Tcsvrec& daten() const { return fdaten; }
    void setdaten(const Tcsvrec& daten) { fdaten = daten; }

    // Proposes the file name, shows the dialog and exports when it closes with OK.
    int execute();
    // Writes the file; failures end in the "Exportfehler" message with the reason.
    void Makeexport();
    // The choices of the dialog as export options.
    tavikcsv::ExportOptions options() const;

    void edTrennerChange();
    void seANSIChange();

private:
    // The constructor's steps: the controls with their names and hints, their places, the order
    // of the tab key, the signals.
    void createControls(QWidget* content);
    void layOutControls(QGridLayout* grid);
    void setTabOrders();
    void connectControls();
    void runExport(const tavikcsv::ExportOptions& options);

    Tcsvrec fdaten;
    QLabel* Label1;
    platform::FileNameEdit* edname;
    QRadioButton* rb1;
    QLineEdit* edTrenner;
    QLabel* lblASCII;
    platform::SpinEdit* seANSI;
    QCheckBox* cbHochkommas;
    QCheckBox* cbFieldnamesFirst;
    QRadioButton* rb2;
    QCheckBox* cbASCII;
    QCheckBox* cbUTF8;
};

} // namespace tavikcsvimex
