#pragma once

#include "addon-base/tavikbpldef.h"
#include "host/core/ClassDatabase.h"
#include "host/core/HostApplication.h"
#include "testsupport/gui/GuiTestBase.h"
#include "testsupport/gui/RecordingApplication.h"
#include "testsupport/gui/RecordingCallback.h"

#include <QVariant>
#include <memory>

namespace host {
class AddonModule;
}

namespace testsupport {

// The fixture of an add-on's window tests: on top of GuiTestBase a private documents folder, the
// definition files of the source tree, the demo class in the temporary folder, and the real
// add-on module of the build tree, loaded on first use by the host's loader with the host's
// application object (behind a RecordingApplication, so errors still reach the host's error box)
// and a RecordingCallback.
class AddonWindowTest : public GuiTestBase {
protected:
    // `addon` is the library name without "lib" and ".so": "tavikcsvimex".
    explicit AddonWindowTest(QString addon);
    ~AddonWindowTest() override;

    void SetUp() override;
    void TearDown() override;

    // Opens window `n` of the add-on (loading it first) and returns what it returns.
    QVariant showwindow(int n, const QVariant& value = {});
    QVariant run(int n, const QVariant& value = {});
    // Closes the class (and the add-on), runs `whileClosed` on the file, opens it again with a
    // new callback; the add-on is loaded afresh on its next use.
    void reopenClass(const std::function<void()>& whileClosed = {});

    QString classFile() const { return dir.file(QStringLiteral("klasse.sqlite")); }
    // The private folder that stands for the user's documents.
    QString documentsFolder() const { return dir.file(QStringLiteral("Dokumente")); }

    std::unique_ptr<host::ClassDatabase> db;
    host::HostApplication hostApplication;
    RecordingApplication application{&hostApplication};
    tavik::InterfaceRef<RecordingCallback> callback;

private:
    host::AddonModule& module();
    void unload();

    QString m_addon;
    std::unique_ptr<host::AddonModule> m_module;
};

} // namespace testsupport
