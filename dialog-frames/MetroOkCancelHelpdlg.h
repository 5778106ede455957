#pragma once

#include "dialog-frames/DialogFramesExport.h"

#include "dialog-frames/Metrookcanceldlg.h"

namespace dialogframes {

// OK/Cancel with "&Hilfe", which asks the application object for help on the help context.
class TAVIK_DIALOGFRAMES_EXPORT TMetroOkCancelHelp : public TMetroOkCancel {
    Q_OBJECT

public:
    explicit TMetroOkCancelHelp(platform::Application& app, QWidget* parent = nullptr);

    QPushButton* Helpbtn() const { return m_help; }

    void HelpbtnClick();

protected:
    void OperationPanelResize() override;

private:
    QPushButton* m_help;
};

} // namespace dialogframes
