#pragma once

#include "dialog-frames/DialogFramesExport.h"

#include "dialog-frames/Metrobasicdlg.h"

namespace dialogframes {

// "&Ok" (modal result OK, the default button: Enter presses it) and "A&bbruch" (cancel; Escape
// presses it).
class TAVIK_DIALOGFRAMES_EXPORT TMetroOkCancel : public TMetroBasicdialog {
    Q_OBJECT

public:
    explicit TMetroOkCancel(platform::Application& app, QWidget* parent = nullptr);

    QPushButton* OkBtn() const { return m_ok; }
    QPushButton* Cancelbtn() const { return m_cancel; }

    // Escape and the frame's close end the dialog with the cancel result.
    void reject() override;

protected:
    void OperationPanelResize() override;
    // Called when OK is pressed; the default closes with mrOk. A dialog that checks its input
    // first overrides it.
    virtual void OkBtnClick() { done(mrOk); }

private:
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

} // namespace dialogframes
