#pragma once

#include "testsupport/TestSupport.h"
#include "testsupport/gui/ModalExpectations.h"
#include "testsupport/gui/UserActions.h"

#include <gtest/gtest.h>

namespace platform {
class FileNameEdit;
}

namespace testsupport {

// The fixture of the window tests: German number and date forms, an empty settings store, a
// temporary folder, and the modal dialogs the test expects, answered by name and checked when
// the test ends (a dialog that never appeared fails that test, at the line that expected it).
class GuiTestBase : public ::testing::Test {
protected:
    GuiTestBase();
    // Derived fixtures that override TearDown call this one.
    void TearDown() override;

    // Runs `action` on the modal dialog `name` (object name, else window title) once it is shown.
    void whenModal(const QString& name, std::function<void(QWidget*)> action,
                   testsupport::CallSite where = testsupport::CallSite::current());

    enum class Replace { No, Confirm };
    // Chooses `path` in the field's file dialog as a user does: opens it with the browse button,
    // goes to the file's folder, types the file name and presses Enter (and confirms replacing an
    // existing file where asked to).
    void chooseFile(platform::FileNameEdit* field, const QString& path, Replace replace = Replace::No,
                    testsupport::CallSite where = testsupport::CallSite::current());
    // Opens the field's file dialog and leaves it with Escape.
    void cancelFileDialog(platform::FileNameEdit* field,
                          testsupport::CallSite where = testsupport::CallSite::current());

    TempDir dir;
    ModalExpectations modals;
};

} // namespace testsupport
