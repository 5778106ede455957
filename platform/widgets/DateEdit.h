#pragma once

#include <QDate>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace platform {

// A date field in the short German form (15.03.2024) that the user may clear; a cleared field's
// text, trimmed, is ".  .". A calendar button opens a dialog titled "Wählen Sie ein Datum".
class DateEdit : public QWidget {
    Q_OBJECT

public:
    explicit DateEdit(QWidget* parent = nullptr);

    // Invalid when the field is cleared or holds no valid date.
    QDate date() const;
    void setDate(const QDate& date);
    void clear();
    QString text() const;
    void setText(const QString& text);

    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* calendarButton() const { return m_button; }

    static QString clearedText() { return QStringLiteral("  .  .    "); }

Q_SIGNALS:
    void dateChanged(const QDate& date);

private:
    void pickDate();

    QLineEdit* m_edit;
    QToolButton* m_button;
};

} // namespace platform
