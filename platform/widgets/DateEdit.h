#pragma once

#include "platform/widgets/WidgetsExport.h"

#include <QDate>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace platform {

// A date field in the short German form (15.03.2024) that the user may clear; a cleared field's
// text, trimmed, is ".  .". A calendar button opens a dialog titled "Wählen Sie ein Datum".
//
// Typing a date after a click into the field or entering it by Tab fills it from its first
// position, wherever the click put the cursor: "05022027" gives 05.02.2027. After a cursor or
// deleting key (Left, Right, Home, End, Backspace, Delete) digits edit the date in place.
class TAVIK_WIDGETS_EXPORT DateEdit : public QWidget {
    Q_OBJECT

public:
    explicit DateEdit(QWidget* parent = nullptr);

    // Invalid when the field is cleared or holds no valid date.
    QDate date() const;
    // Whether the field is cleared (all blank).
    bool isCleared() const;
    // Whether the field holds what may be used: a date that exists, or nothing at all.
    bool hasAcceptableInput() const { return isCleared() || date().isValid(); }
    // Throws platform::Error with a German message naming `fieldName` and the text when the
    // field holds neither a date that exists nor nothing (31.02.2027, 05.02.20).
    void checkDate(const QString& fieldName) const;
    void setDate(const QDate& date);
    void clear();
    QString text() const;
    void setText(const QString& text);

    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* calendarButton() const { return m_button; }

    static QString clearedText() { return QStringLiteral("  .  .    "); }

Q_SIGNALS:
    void dateChanged(const QDate& date);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pickDate();

    QLineEdit* m_edit;
    QToolButton* m_button;
    // Entered and not yet edited: the first digit typed starts the date afresh.
    bool m_fresh = false;
};

} // namespace platform
