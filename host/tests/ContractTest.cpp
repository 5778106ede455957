#include "addon-base/tavikbpldef.h"
#include "host/core/AddonModule.h"
#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "platform/core/Error.h"
#include "platform/data/ClientDataSet.h"
#include "testsupport/TestSupport.h"
#include "testsupport/gui/RecordingApplication.h"
#include "testsupport/gui/RecordingCallback.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <gtest/gtest.h>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using host::AddonModule;

namespace {

using testsupport::RecordingCallback;

class ContractTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::createDemoClass(dir.file("klasse.sqlite"));
        db = host::ClassDatabase::open(dir.file("klasse.sqlite"), false);
        first = tavik::InterfaceRef<RecordingCallback>(new RecordingCallback(*db, "A"));
        qputenv("TAVIK_TESTADDON_LOG", dir.file("addon.log").toUtf8());
    }
    void TearDown() override { qunsetenv("TAVIK_TESTADDON_LOG"); }

    QStringList logLines() {
        QFile f(dir.file("addon.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                           : QStringList{};
    }

    testsupport::TempDir dir;
    std::unique_ptr<host::ClassDatabase> db;
    tavik::InterfaceRef<RecordingCallback> first;
    testsupport::RecordingApplication app;
};

const QStringList kDialogOrder = {"Info0", "Info1",        "Info2",    "Info3", "Info4",
                                  "Info5", "stringlisten", "database", "table", "appstyler"};

QStringList tagged(const QString& tag, const QStringList& calls) {
    QStringList out;
    for (const QString& c : calls)
        out << tag + ':' + c;
    return out;
}

} // namespace

TEST_F(ContractTest, ShowWindowQueriesTheCallbackInContractOrderEveryTime) {
    AddonModule addon(TAVIK_TEST_ADDON, app, first.get());
    const QStringList record = addon.showwindow(1, QStringLiteral("Wert")).toStringList();
    EXPECT_EQ(first->calls, tagged("A", kDialogOrder));
    ASSERT_EQ(record.size(), 10);
    EXPECT_EQ(record.at(1), "3a");
    EXPECT_EQ(record.at(6), "Deutsch,Mathematik,Sachunterricht,Englisch,Musik,Kunst,Sport,Religion");
    EXPECT_EQ(record.at(7), "25");
    EXPECT_EQ(record.at(9), "Wert");

    // The class changes in the host; the next window sees the new data.
    auto info = db->info();
    info.klassenstufe = "4b";
    db->setInfo(info);
    first->calls.clear();
    EXPECT_EQ(addon.showwindow(1, {}).toStringList().at(1), "4b");
    EXPECT_EQ(first->calls, tagged("A", kDialogOrder));
}

TEST_F(ContractTest, OtherWindowNumbersAndRunTouchNothing) {
    AddonModule addon(TAVIK_TEST_ADDON, app, first.get());
    for (int n : {0, 2, 3, -1, 1000}) {
        const QVariant result = addon.showwindow(n, QStringLiteral("x"));
        EXPECT_TRUE(result.toString().isEmpty()) << n;
    }
    for (int n : {0, 1, 2, 99}) {
        const QVariant result = addon.run(n, QStringLiteral("x"));
        EXPECT_TRUE(result.isValid()) << n;
        EXPECT_EQ(result.toString(), QString()) << n;
    }
    EXPECT_TRUE(first->calls.isEmpty());
}

TEST_F(ContractTest, SecondCallbackReplacesAndReleasesTheFirst) {
    tavik::InterfaceRef<RecordingCallback> second(new RecordingCallback(*db, "B"));
    const int before = first->refs();
    {
        AddonModule addon(TAVIK_TEST_ADDON, app, first.get());
        EXPECT_EQ(first->refs(), before + 1);
        addon.setcallback(second.get());
        EXPECT_EQ(first->refs(), before);
        addon.showwindow(1, {});
        EXPECT_TRUE(first->calls.isEmpty());
        EXPECT_EQ(second->calls, tagged("B", kDialogOrder));
    }
    // Unloading released the second callback too.
    EXPECT_EQ(second->refs(), before);
}

TEST_F(ContractTest, RegisteringInstallsTheHostApplicationAndUnloadingRestoresIt) {
    {
        AddonModule addon(TAVIK_TEST_ADDON, app, first.get());
        using CurrentFn = platform::Application* (*)();
#ifdef Q_OS_WIN
        // The loaded module by its path (GetModuleHandle takes no reference).
        const std::wstring path =
            QDir::toNativeSeparators(QString::fromUtf8(TAVIK_TEST_ADDON)).toStdWString();
        HMODULE same = GetModuleHandleW(path.c_str());
        ASSERT_NE(same, nullptr);
        auto current = reinterpret_cast<CurrentFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(same, "testaddon_currentapp")));
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current(), &app);
#else
        // A second handle on the loaded library (dlopen counts it, dlclose gives it back).
        void* same = dlopen(TAVIK_TEST_ADDON, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(same, nullptr);
        auto current = reinterpret_cast<CurrentFn>(dlsym(same, "testaddon_currentapp"));
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current(), &app);
        dlclose(same);
#endif
    }
    EXPECT_EQ(logLines(), (QStringList{"restored", "released", "unloaded"}));
}

TEST_F(ContractTest, UnloadWithoutRegisterLeavesTheApplicationAlone) {
    {
        QLibrary lib(TAVIK_TEST_ADDON);
        ASSERT_TRUE(lib.load());
        lib.unload();
    }
    EXPECT_EQ(logLines(), QStringList{"unloaded"});
}

TEST_F(ContractTest, InvalidCastAndErrorsOfTheAddonReachTheHostAsTheSharedTypes) {
    AddonModule addon(TAVIK_TEST_ADDON, app, first.get());
    first->wrongTable = true;
    EXPECT_THROW(addon.showwindow(1, {}), platform::InvalidCastError);
    try {
        addon.showwindow(7, {});
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.message(), "Fenster 7 ist kaputt.");
    }
}

TEST_F(ContractTest, ALibraryWithoutTheExportsIsRefused) {
    EXPECT_THROW(AddonModule(dir.file("fehlt.so"), app, first.get()), platform::Error);
    try {
        // A library of the program itself, which has no contract functions.
#ifdef Q_OS_WIN
        const QString library = QString::fromUtf8(TAVIK_BIN_DIR) + "/libtavikcore.dll";
#else
        const QString library = QString::fromUtf8(TAVIK_BIN_DIR) + "/../lib/tavik/libtavikcore.so";
#endif
        ASSERT_TRUE(QFileInfo::exists(library)) << library.toStdString();
        AddonModule bad(library, app, first.get());
        FAIL() << "accepted a library without the contract";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains("kein Add-on")) << e.message().toStdString();
    }
}

TEST(InterfaceLayout, BaseOperationsTakeTheFirstThreeSlots) {
    // With a protected non-virtual destructor the vtable holds exactly the contract's slots.
    EXPECT_EQ(sizeof(tavik::IBPLInterface), sizeof(void*));
    EXPECT_TRUE(tavik::IID_IBPLInterface ==
                (tavik::TGUID{0x0123542C, 0xD6F3, 0x4D9C, {0x8C, 0x88, 0xC4, 0xAF, 0x03, 0x1B, 0xF2, 0xA3}}));
    EXPECT_FALSE(tavik::IID_IBPLInterface == tavik::IID_Icallback);
}
