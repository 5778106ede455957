#pragma once

#include "dialog-frames/Metrobasicdlg.h"

namespace dialogframes {

// A sizeable dialog with "Starten" and "Schliessen"; the derived dialog handles Startbtn.
class TMetroStartClosedialog : public TMetroBasicdialog {
    Q_OBJECT

public:
    explicit TMetroStartClosedialog(platform::Application& app, QWidget* parent = nullptr);

    QPushButton* Startbtn() const { return m_start; }
    QPushButton* Closebtn() const { return m_close; }

protected:
    void OperationPanelResize() override;

private:
    QPushButton* m_start;
    QPushButton* m_close;
};

} // namespace dialogframes
