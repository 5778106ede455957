#include "dialog-frames/MetroOkCancelHelpdlg.h"

#include "dialog-frames/ButtonPlacement.h"
#include "platform/widgets/Application.h"

#include <QPushButton>
#include <QStyle>

namespace dialogframes {

TMetroOkCancelHelp::TMetroOkCancelHelp(platform::Application& app, QWidget* parent)
    : TMetroOkCancel(app, parent) {
    m_help = addPanelButton(QStringLiteral("Helpbtn"), QStringLiteral("&Hilfe"),
                            QStringLiteral("Hilfe Button"), 96, 43, QStyle::SP_DialogHelpButton);
    connectGuarded(m_help, &QPushButton::clicked, [this] { HelpbtnClick(); });
}

void TMetroOkCancelHelp::HelpbtnClick() {
    showHelp();
}

void TMetroOkCancelHelp::OperationPanelResize() {
    const auto pos = placeThreeButtons(width(), OkBtn()->width(), Cancelbtn()->width(), m_help->width());
    OkBtn()->move(pos[0], OkBtn()->y());
    Cancelbtn()->move(pos[1], Cancelbtn()->y());
    m_help->move(pos[2], m_help->y());
}

} // namespace dialogframes
