#include "dialog-frames/Metrobasicdlg.h"

#include "platform/widgets/Accessibility.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/FormSize.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSizeGrip>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace dialogframes {

TMetroBasicdialog::~TMetroBasicdialog() {
    for (QObject* child : findChildren<QObject*>())
        child->blockSignals(true);
}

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

    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, [this] { guarded([this] { showHelp(); }); });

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

void TMetroBasicdialog::showHelp() {
    if (m_helpContext != 0)
        m_app.helpContext(m_helpContext);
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

bool TMetroBasicdialog::keepsEnter(const QWidget* focus) {
    for (const QWidget* w = focus; w; w = w->parentWidget()) {
        if (w->isWindow())
            break;
        if (qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QPlainTextEdit*>(w))
            return true;
        if (const auto* text = qobject_cast<const QTextEdit*>(w))
            return !text->isReadOnly();
    }
    return false;
}

void TMetroBasicdialog::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier && keepsEnter(focusWidget())) {
        event->accept();
        return;
    }
    // QDialog presses the default button on Enter (a disabled one, while the dialog works, is not
    // pressed) and calls reject() on Escape, which asks mayClose().
    QDialog::keyPressEvent(event);
}

void TMetroBasicdialog::scrollContentIfTooTall() {
    QScreen* shownOn = screen();
    auto* box = qobject_cast<QVBoxLayout*>(layout());
    if (!shownOn || !box || box->count() == 0)
        return;
    QWidget* content = box->itemAt(0)->widget();
    if (!content || content == m_operationPanel)
        return;
    // Before the window manager has framed the window its frame is unknown: room for a title bar
    // is kept all the same.
    const int frame = std::max(frameGeometry().height() - height(), 2 * fontMetrics().height());
    const QSize room = shownOn->availableGeometry().size() - QSize(0, frame);
    const QSize needed = minimumSizeHint();
    if (needed.height() <= room.height() && needed.width() <= room.width())
        return;
    // On a small or highly scaled screen the fields scroll and the bottom bar with its buttons
    // stays in view.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("Bildlauf"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    delete box->replaceWidget(content, scroll);
    scroll->setWidget(content);
    // The scroll area takes all the height the bottom bar leaves (no stretch beside it), and the
    // dialog grows to the fields' width and height as far as the screen allows, so that they
    // scroll only where they must.
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemAt(i)->spacerItem()) {
            delete box->takeAt(i);
            break;
        }
    }
    box->setStretchFactor(scroll, 1);
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QSize wanted(content->sizeHint().width() + bar + 2 * scroll->frameWidth(),
                       content->sizeHint().height() + m_operationPanel->height());
    resize(wanted.expandedTo(size()).boundedTo(room));
}

void TMetroBasicdialog::showEvent(QShowEvent* event) {
    if (!m_tabOrderDone) {
        scrollContentIfTooTall();
        m_tabOrderDone = true;
        // Lists, spin boxes and the compound fields take their label's text as their name only
        // when it is given to them.
        platform::nameBuddiesFromLabels(this);
        QWidget* firstField = nullptr;
        QWidget* lastField = nullptr;
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
            if (!m_operationPanel->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) {
                lastField = w;
                if (!firstField && w->isVisibleTo(this) && w->isEnabled())
                    firstField = w;
            }
        QWidget* previous = lastField;
        for (QPushButton* button : m_operationPanel->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
            if (previous)
                setTabOrder(previous, button);
            previous = button;
        }
        // The dialog opens in its first field (a screen reader reads it first), unless the
        // dialog put the focus elsewhere itself.
        QWidget* focus = focusWidget();
        if (firstField && (!focus || m_operationPanel->isAncestorOf(focus)))
            firstField->setFocus(Qt::TabFocusReason);
    }
    QDialog::showEvent(event);
    // Wherever the dialog was placed (its stored place, centred on the main window), it is not
    // to stand partly off a small or highly scaled screen.
    const QRect fitted = platform::fitIntoScreen(this, geometry());
    if (fitted != geometry())
        setGeometry(fitted);
    // Once shown, the window's frame is known (a window manager's title bar): fitted again then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const QRect again = platform::fitIntoScreen(this, geometry());
            if (isVisible() && again != geometry())
                setGeometry(again);
        },
        Qt::QueuedConnection);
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
    button->setAutoDefault(true);
    return button;
}

} // namespace dialogframes
