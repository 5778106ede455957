#include "platform/widgets/DateEdit.h"

#include "platform/core/Error.h"
#include "platform/widgets/Accessibility.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace platform {

namespace {
const QString kFormat = QStringLiteral("dd.MM.yyyy");
}

// The date field's typing box: a class of its own, so that the box's accessible interface (the
// label of the date field as its name) is chosen for it rather than Qt's plain line edit's.
class DateLineEdit : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;
};

DateEdit::DateEdit(QWidget* parent)
    : QWidget(parent), m_edit(new DateLineEdit(this)), m_button(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_edit);
    layout->addWidget(m_button);
    m_edit->setObjectName(QStringLiteral("edit"));
    m_edit->setInputMask(QStringLiteral("99.99.9999; "));
    // Wide enough for the whole date in the field's font.
    m_edit->setMinimumWidth(m_edit->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 12);
    m_button->setObjectName(QStringLiteral("calendar"));
    m_button->setText(QStringLiteral("▾"));
    m_button->setToolTip(QStringLiteral("Wählen Sie ein Datum"));
    // The caption is a symbol: a screen reader says what the button does.
    m_button->setAccessibleName(QStringLiteral("Kalender öffnen"));
    setFocusProxy(m_edit);
    // A label names this field as its buddy: its letter reaches the edit only when the field
    // itself takes focus (Tab still stops on the edit alone).
    setFocusPolicy(Qt::StrongFocus);
    useLabelledInterface(m_edit);
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textChanged, this, [this] { Q_EMIT dateChanged(date()); });
    connect(m_button, &QToolButton::clicked, this, &DateEdit::pickDate);
}

QDate DateEdit::date() const {
    return QDate::fromString(m_edit->text().trimmed(), kFormat);
}

bool DateEdit::isCleared() const {
    // The mask shows blanks where nothing is typed; the points are the mask's own.
    QString typed = m_edit->text();
    typed.remove(u'.');
    return typed.trimmed().isEmpty();
}

void DateEdit::checkDate(const QString& fieldName) const {
    if (hasAcceptableInput())
        return;
    throw Error(QStringLiteral("Im Feld „%1“ steht kein gültiges Datum: „%2“. Geben Sie ein Datum wie "
                               "05.02.2027 ein, oder leeren Sie das Feld.")
                    .arg(fieldName, m_edit->displayText().trimmed()),
                QStringLiteral("date field %1: %2").arg(objectName(), m_edit->displayText()));
}

bool DateEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_edit)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn: {
        // Entered by Tab, a label's letter or the program; coming back to the window (or from a
        // popup) continues what was being edited.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            m_fresh = true;
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A click, wherever it put the cursor.
        m_fresh = true;
        break;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const bool digit = text.size() == 1 && text[0] >= u'0' && text[0] <= u'9' &&
                           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        const int k = key->key();
        const bool editsInPlace = k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Home ||
                                  k == Qt::Key_End || k == Qt::Key_Backspace || k == Qt::Key_Delete ||
                                  (!text.isEmpty() && text[0].isPrint());
        if (m_fresh && digit) {
            // The date starts afresh at its first position.
            m_edit->setText(QString());
            m_edit->setCursorPosition(0);
            m_fresh = false;
        } else if (editsInPlace) {
            m_fresh = false;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void DateEdit::setDate(const QDate& date) {
    if (date.isValid())
        m_edit->setText(date.toString(kFormat));
    else
        clear();
}

void DateEdit::clear() {
    m_edit->setText(QString());
}

QString DateEdit::text() const {
    return m_edit->displayText();
}

void DateEdit::setText(const QString& text) {
    m_edit->setText(text);
}

void DateEdit::pickDate() {
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("DateDialog"));
    dialog.setWindowTitle(QStringLiteral("Wählen Sie ein Datum"));
    auto* calendar = new QCalendarWidget(&dialog);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setAccessibleName(QStringLiteral("Kalender"));
    calendar->setFirstDayOfWeek(Qt::Monday);
    if (date().isValid())
        calendar->setSelectedDate(date());
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(calendar);
    connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
    if (dialog.exec() == QDialog::Accepted)
        setDate(calendar->selectedDate());
}

} // namespace platform

#include "DateEdit.moc"
