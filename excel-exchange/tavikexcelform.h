#pragma once

#include "dialog-frames/MetroStartClosedlg.h"
#include "excel-exchange/core/TranslationList.h"
#include "excel-exchange/tavikexceltype.h"

#include <QVariant>
#include <optional>

class QLabel;
class QProgressBar;

namespace platform {
class FileNameEdit;
}

namespace tavikexcelimex {

// The export dialog: the user picks the target workbook, starts, and watches the status line
// while the table "Namen" is written.
class Tfexcel : public dialogframes::TMetroStartClosedialog {
    Q_OBJECT

public:
    explicit Tfexcel(platform::Application& app, QWidget* parent = nullptr);

    void setDaten(const Texcelrec& daten) { fdaten = daten; }
    const Texcelrec& daten() const { return fdaten; }
    bool working() const { return isworking; }

    // Prepares the dialog and shows it modally; the export runs inside on the start button.
    int execute();

    QString translation(const QString& origin) const;

protected:
    bool mayClose() const override { return !isworking; }
    void done(int result) override;
    // Restores the place and size kept under "fexcel" on the first show; done() keeps them.
    void showEvent(QShowEvent* event) override;

private:
    void setzewerte();
    void ExcelfileDialogExit();
    void takeFileName();
    QString targetName() const;
    void showTargetName();
    void StartbtnClick();
    void disconnect(bool witherror);

    Texcelrec fdaten;
    QVariant exceldatei;
    bool isworking = false;
    bool m_placed = false;
    std::optional<TranslationList> translist;

    QLabel* exlbl;
    QLabel* Label1;
    platform::FileNameEdit* Excelfile;
    QProgressBar* Fortschritt;
};

// The export dialog while showwindow(1) runs.
extern Tfexcel* fexcel;

} // namespace tavikexcelimex
