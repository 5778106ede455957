/*
 * Drives widgets through simulated mouse and key events instead of calling their setters, so the
 * signals and handlers of real use run too. The look-ups follow one pattern: a missing control,
 * item or row is first recorded as a test failure and then thrown as MissingChild, which ends the
 * action before a null pointer is used.
 */
#include "testsupport/gui/UserActions.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>
#include <gtest/gtest.h>

namespace testsupport {

void failMissingChild(const QObject* parent, const QString& name, const char* type,
                      const testsupport::CallSite& where) {
    // A null parent is allowed here, because child() also ends up in this function when it was
    // given none.
    const QString in = parent ? parent->objectName() : QStringLiteral("(no parent)");
    ADD_FAILURE_AT(where.file_name(), int(where.line()))
        << "no " << type << " named \"" << name.toStdString() << "\" in \"" << in.toStdString() << "\"";
    throw MissingChild("missing control " + name.toStdString());
}

void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

namespace {
void clickIndicator(QAbstractButton* button, QStyle::SubElement indicator) {
    QStyleOptionButton option;
    option.initFrom(button);
    // The style works out where it draws the indicator from the button's size and state in the
    // option, so the click hits the box under whichever style is active.
    const QRect box = button->style()->subElementRect(indicator, &option, button);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, box.center());
}
} // namespace

void clickCheckBox(QCheckBox* box) {
    clickIndicator(box, QStyle::SE_CheckBoxIndicator);
}

void clickRadioButton(QRadioButton* button) {
    clickIndicator(button, QStyle::SE_RadioButtonIndicator);
}

void chooseItem(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    if (index < 0) {
        ADD_FAILURE() << "no item \"" << text.toStdString() << "\" in \"" << box->objectName().toStdString()
                      << "\"";
        throw MissingChild("missing item " + text.toStdString());
    }
    box->showPopup();
    QAbstractItemView* view = box->view();
    // The row from findText() counts within the box's model column and root index, so the view's
    // index is built from the same two.
    view->setCurrentIndex(box->model()->index(index, box->modelColumn(), box->rootModelIndex()));
    QTest::keyClick(view, Qt::Key_Return);
}

void clickItem(QListWidget* list, int row) {
    QListWidgetItem* item = list->item(row);
    if (!item) {
        ADD_FAILURE() << "no row " << row << " in \"" << list->objectName().toStdString() << "\"";
        throw MissingChild("missing row");
    }
    // Scroll first: the rectangle of a row outside the visible part lies outside the viewport, and
    // a click there would miss it.
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
}

void clickItem(QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    if (found.isEmpty()) {
        ADD_FAILURE() << "no item \"" << text.toStdString() << "\" in \"" << list->objectName().toStdString()
                      << "\"";
        throw MissingChild("missing item " + text.toStdString());
    }
    // With several items of the same text, the first one found is clicked.
    clickItem(list, list->row(found.first()));
}

void typeKeys(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void typeInto(QWidget* field, const QString& text) {
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A has selected the old content, so this one key empties the field; an empty text then
    // leaves it empty.
    QTest::keyClick(field, Qt::Key_Delete);
    typeKeys(field, text);
}

} // namespace testsupport
