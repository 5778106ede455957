#include "dialog-frames/MetroStartClosedlg.h"

#include "dialog-frames/ButtonPlacement.h"

#include <QPushButton>
#include <QStyle>

namespace dialogframes {

TMetroStartClosedialog::TMetroStartClosedialog(platform::Application& app, QWidget* parent)
    : TMetroBasicdialog(app, parent) {
    OperationPanel()->setFixedHeight(65);
    OperationPanel()->setAutoFillBackground(false);
    m_start = addPanelButton(QStringLiteral("Startbtn"), QStringLiteral("Starten"),
                             QStringLiteral("Start Button"), 116, 41, QStyle::SP_MediaPlay);
    m_close = addPanelButton(QStringLiteral("Closebtn"), QStringLiteral("Schliessen"),
                             QStringLiteral("Schliessen Button"), 116, 41, QStyle::SP_DialogCloseButton);
    m_help = addPanelButton(QStringLiteral("Helpbtn"), QStringLiteral("&Hilfe"),
                            QStringLiteral("Hilfe Button"), 96, 41, QStyle::SP_DialogHelpButton);
    m_help->hide();
    m_start->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, [this] { done(mrClose); });
    connectGuarded(m_help, &QPushButton::clicked, [this] { showHelp(); });
}

void TMetroStartClosedialog::showEvent(QShowEvent* event) {
    m_help->setVisible(helpContext() != 0);
    TMetroBasicdialog::showEvent(event);
    OperationPanelResize();
}

void TMetroStartClosedialog::reject() {
    if (!mayClose())
        return;
    done(mrClose);
}

void TMetroStartClosedialog::OperationPanelResize() {
    if (!m_help->isHidden()) {
        const auto pos = placeThreeButtons(width(), m_start->width(), m_close->width(), m_help->width());
        m_start->move(pos[0], m_start->y());
        m_close->move(pos[1], m_close->y());
        m_help->move(pos[2], m_help->y());
        return;
    }
    const auto [left, right] = placeTwoButtons(width(), m_start->width());
    m_start->move(left, m_start->y());
    m_close->move(right, m_close->y());
}

} // namespace dialogframes
