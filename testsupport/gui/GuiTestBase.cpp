#include "testsupport/gui/GuiTestBase.h"

#include "platform/widgets/FileNameEdit.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace testsupport {

GuiTestBase::GuiTestBase() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    clearSettings();
}

void GuiTestBase::TearDown() {
    modals.verify();
}

void GuiTestBase::whenModal(const QString& name, std::function<void(QWidget*)> action,
                            testsupport::CallSite where) {
    modals.expect(name, std::move(action), where);
}

void GuiTestBase::chooseFile(platform::FileNameEdit* field, const QString& path, Replace replace,
                             testsupport::CallSite where) {
    whenModal(
        QStringLiteral("FileDialog"),
        [this, path, replace, where](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            const QFileInfo file(path);
            dialog->setDirectory(file.absolutePath());
            auto* name = child<QLineEdit>(dialog, "fileNameEdit");
            name->clear();
            typeKeys(name, file.fileName());
            // The question is a message box titled like the file dialog.
            if (replace == Replace::Confirm)
                whenModal(
                    dialog->windowTitle(),
                    [](QWidget* box) {
                        auto* question = qobject_cast<QMessageBox*>(box);
                        ASSERT_NE(question, nullptr);
                        click(question->button(QMessageBox::Yes));
                    },
                    where);
            QTest::keyClick(name, Qt::Key_Return);
        },
        where);
    click(field->browseButton());
}

void GuiTestBase::cancelFileDialog(platform::FileNameEdit* field, testsupport::CallSite where) {
    whenModal(
        QStringLiteral("FileDialog"), [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); },
        where);
    click(field->browseButton());
}

} // namespace testsupport
