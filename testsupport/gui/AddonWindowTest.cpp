#include "testsupport/gui/AddonWindowTest.h"

#include "addon-base/tavikfiles.h"
#include "host/core/AddonModule.h"
#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"

#include <QDir>

namespace testsupport {

AddonWindowTest::AddonWindowTest(QString addon) : m_addon(std::move(addon)) {}

AddonWindowTest::~AddonWindowTest() {
    unload();
}

void AddonWindowTest::SetUp() {
    GuiTestBase::SetUp();
    tavik::setdefpathoverride(sourcePath(QStringLiteral("host/definitions")));
    tavik::setdocumentsfolderoverride(documentsFolder());
    QDir().mkpath(tavik::getdocpath());
    host::createDemoClass(classFile());
    db = host::ClassDatabase::open(classFile(), false);
    callback = tavik::InterfaceRef<RecordingCallback>(new RecordingCallback(*db));
}

void AddonWindowTest::TearDown() {
    GuiTestBase::TearDown();
    unload();
    tavik::setdefpathoverride({});
    tavik::setdocumentsfolderoverride({});
    clearSettings();
}

void AddonWindowTest::unload() {
    // The command object and library go before the callback and the class they refer to.
    m_module.reset();
    callback.reset();
    db.reset();
}

host::AddonModule& AddonWindowTest::module() {
    if (!m_module)
        m_module = std::make_unique<host::AddonModule>(QStringLiteral(TAVIK_ADDON_DIR) + '/' +
                                                           host::addonFileName(m_addon),
                                                       application, callback.get());
    return *m_module;
}

QVariant AddonWindowTest::showwindow(int n, const QVariant& value) {
    return module().showwindow(n, value);
}

QVariant AddonWindowTest::run(int n, const QVariant& value) {
    return module().run(n, value);
}

void AddonWindowTest::reopenClass(const std::function<void()>& whileClosed) {
    unload();
    if (whileClosed)
        whileClosed();
    db = host::ClassDatabase::open(classFile(), false);
    callback = tavik::InterfaceRef<RecordingCallback>(new RecordingCallback(*db));
}

} // namespace testsupport
