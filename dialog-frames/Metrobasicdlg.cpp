#include "dialog-frames/Metrobasicdlg.h"

#include "platform/widgets/Application.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QSizeGrip>
#include <QStyle>
#include <QVBoxLayout>

namespace dialogframes {

TMetroBasicdialog::TMetroBasicdialog(platform::Application& app, QWidget* parent)
    : QDialog(parent ? parent : app.dialogOwner()), m_app(app), m_operationPanel(new QWidget(this)) {
    setWindowFlags(Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(440, 321);
    // No fixed minimum size: the layout's own minimum (always above 100 x 26) keeps every label
    // and field readable whatever the font.
    QFont f(QStringLiteral("Segoe UI"));
    f.setPointSize(9);
    setFont(f);
    setSizeGripEnabled(true);

    m_operationPanel->setObjectName(QStringLiteral("OperationPanel"));
    m_operationPanel->setFixedHeight(63);
    m_operationPanel->setAutoFillBackground(true);
    QPalette p = m_operationPanel->palette();
    p.setColor(QPalette::Window, Qt::white);
    m_operationPanel->setPalette(p);
    m_operationPanel->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(m_operationPanel);
}

void TMetroBasicdialog::guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        m_app.handleException(e);
    } catch (...) {
        m_app.handleException(std::runtime_error("unbekannter Fehler"));
    }
}

void TMetroBasicdialog::applyStyle() {
    m_styler.apply(this);
}

void TMetroBasicdialog::done(int result) {
    if (!mayClose())
        return;
    QDialog::done(result);
}

void TMetroBasicdialog::reject() {
    if (!mayClose())
        return;
    QDialog::reject();
}

void TMetroBasicdialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !escapeCancels()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TMetroBasicdialog::closeEvent(QCloseEvent* event) {
    if (!mayClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool TMetroBasicdialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_operationPanel && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        guarded([this] { OperationPanelResize(); });
    return QDialog::eventFilter(watched, event);
}

QPushButton* TMetroBasicdialog::addPanelButton(const QString& objectName, const QString& caption,
                                               const QString& hint, int width, int height, int icon) {
    auto* button = new QPushButton(caption, m_operationPanel);
    button->setObjectName(objectName);
    button->setToolTip(hint);
    button->setGeometry(0, (m_operationPanel->height() - height) / 2, width, height);
    button->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)));
    button->setAutoDefault(false);
    return button;
}

} // namespace dialogframes
