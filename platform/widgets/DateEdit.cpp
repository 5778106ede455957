#include "platform/widgets/DateEdit.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace platform {

namespace {
const QString kFormat = QStringLiteral("dd.MM.yyyy");
}

DateEdit::DateEdit(QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_button(new QToolButton(this)) {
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
    setFocusProxy(m_edit);
    // A label names this field as its buddy: its letter reaches the edit only when the field
    // itself takes focus (Tab still stops on the edit alone).
    setFocusPolicy(Qt::StrongFocus);
    connect(m_edit, &QLineEdit::textChanged, this, [this] { Q_EMIT dateChanged(date()); });
    connect(m_button, &QToolButton::clicked, this, &DateEdit::pickDate);
}

QDate DateEdit::date() const {
    return QDate::fromString(m_edit->text().trimmed(), kFormat);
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
