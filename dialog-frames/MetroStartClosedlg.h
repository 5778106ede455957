#pragma once

#include "dialog-frames/DialogFramesExport.h"

#include "dialog-frames/Metrobasicdlg.h"

namespace dialogframes {

// A sizeable dialog with "Starten" (the default button: Enter presses it) and "Schliessen"
// (Escape and the window frame close the dialog as it does); the derived dialog handles Startbtn.
class TAVIK_DIALOGFRAMES_EXPORT TMetroStartClosedialog : public TMetroBasicdialog {
    Q_OBJECT

public:
    explicit TMetroStartClosedialog(platform::Application& app, QWidget* parent = nullptr);

    QPushButton* Startbtn() const { return m_start; }
    QPushButton* Closebtn() const { return m_close; }
    // "&Hilfe" beside them, shown once the dialog has a help context; it opens the help page as F1
    // does.
    QPushButton* Helpbtn() const { return m_help; }

    // Escape and the frame's close end the dialog with the close result, unless it works.
    void reject() override;

protected:
    void OperationPanelResize() override;
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* m_start;
    QPushButton* m_close;
    QPushButton* m_help;
};

} // namespace dialogframes
