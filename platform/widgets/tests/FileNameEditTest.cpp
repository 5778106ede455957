// Long paths in a file-name field: shortened in the middle while the field is not edited, whole
// in the tooltip and while editing.
#include "platform/widgets/FileNameEdit.h"
#include "platform/widgets/ElidingLineEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace platform;

TEST(FileNameEdit, ALongPathIsShownWithAnEllipsisInTheMiddleAndWholeAsTooltip) {
    const QString path = QStringLiteral(
        "/home/lehrerin/Dokumente/Schuljahr 2026-2027/Klasse 3a/Zeugnisse/Halbjahr/Steuerdatei 3a.xlsx");
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit(&window);
    auto* field = new FileNameEdit(&window);
    field->setToolTip(QStringLiteral("Legen Sie hier die Datei fest"));
    layout->addWidget(other);
    layout->addWidget(field);
    window.resize(260, 80);
    window.show();
    other->setFocus();
    field->setFileName(path);

    auto* edit = qobject_cast<ElidingLineEdit*>(field->lineEdit());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(field->fileName(), path); // the text itself is never shortened
    ASSERT_TRUE(edit->isElided());
    const QString shown = edit->shownText();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/home"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("3a.xlsx"))) << shown.toStdString();
    EXPECT_LE(edit->fontMetrics().horizontalAdvance(shown), edit->width());
    EXPECT_EQ(edit->toolTip(), path);
    EXPECT_FALSE(edit->grab().isNull()); // paints the shortened text

    // Wide enough: shown as it is, and the field's own hint is the tooltip again.
    window.resize(2000, 80);
    QApplication::processEvents();
    EXPECT_FALSE(edit->isElided());
    EXPECT_EQ(edit->shownText(), path);
    EXPECT_TRUE(edit->toolTip().isEmpty());
}
