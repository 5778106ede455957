/*
 * Builds the two-button bar and gives each way out its modal result: Ok goes through the virtual
 * OkBtnClick(), while the cancel button and a permitted reject() both end in done(mrCancel).
 */
#include "dialog-frames/Metrookcanceldlg.h"

#include "dialog-frames/ButtonPlacement.h"

#include <QPushButton>
#include <QStyle>

namespace dialogframes {

TMetroOkCancel::TMetroOkCancel(platform::Application& app, QWidget* parent) : TMetroBasicdialog(app, parent) {
    m_ok = addPanelButton(QStringLiteral("OkBtn"), QStringLiteral("&Ok"), QStringLiteral("OK Button"), 97, 41,
                          QStyle::SP_DialogOkButton);
    m_cancel = addPanelButton(QStringLiteral("Cancelbtn"), QStringLiteral("A&bbruch"),
                              QStringLiteral("Abbruch Button"), 96, 41, QStyle::SP_DialogCancelButton);
    m_ok->setDefault(true);
    // Guarded because an override of OkBtnClick() may throw while checking input; the virtual call
    // inside the lambda reaches that override.
    connectGuarded(m_ok, &QPushButton::clicked, [this] { OkBtnClick(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TMetroOkCancel::reject() {
    if (!mayClose())
        return;
    done(mrCancel);
}

void TMetroOkCancel::OperationPanelResize() {
    const auto [left, right] = placeTwoButtons(width(), m_ok->width());
    m_ok->move(left, m_ok->y());
    m_cancel->move(right, m_cancel->y());
}

} // namespace dialogframes
