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
    m_start->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, [this] { done(mrClose); });
}

void TMetroStartClosedialog::reject() {
    if (!mayClose())
        return;
    done(mrClose);
}

void TMetroStartClosedialog::OperationPanelResize() {
    const auto [left, right] = placeTwoButtons(width(), m_start->width());
    m_start->move(left, m_start->y());
    m_close->move(right, m_close->y());
}

} // namespace dialogframes
