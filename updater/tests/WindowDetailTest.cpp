#include "updater/automain.h"
#include "updater/core/RunState.h"
#include "updater/tests/UpdateServerFixture.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// The window shows what a step returns: the stop reason and its message in the info line, the
// developer detail as the info line's tooltip; a new run starts without the old one.
TEST(UpdaterWindowDetail, TheStopDetailIsTheInfoLinesTooltip) {
    UpdateServerFixture f;
    f.writeConfig({"Updateinfo=fehlt.ini"});
    f.setRegistryValue("Version", "1.0.0.0");
    TFmain w(f.environment());
    auto* info = w.findChild<QLabel*>("Info");
    ASSERT_NE(info, nullptr);
    w.findChild<QPushButton*>("Startbtn")->click();
    ASSERT_EQ(w.state(), updater::RunState::RunFailed);
    EXPECT_TRUE(info->text().startsWith(updater::stopReasonText(updater::kInfoDownloadFailed) + '\n'));
    EXPECT_TRUE(info->text().contains("404")) << info->text().toStdString();
    EXPECT_TRUE(info->toolTip().contains("fehlt.ini")) << info->toolTip().toStdString();
    EXPECT_FALSE(info->text().contains(info->toolTip()));

    f.server.putFile("tavik/fehlt.ini", "[1.0.0.0]\r\n1.1.0.0=setup" TAVIK_TEST_PACKAGE_SUFFIX "\r\n");
    f.sign(f.server.root() + "/tavik/fehlt.ini", "Anwendung=Tavikorellan;Datei=fehlt.ini;Zeit=" +
                                                     QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    f.publishPackage("setup" TAVIK_TEST_PACKAGE_SUFFIX, f.recordingScript());
    w.findChild<QPushButton*>("Startbtn")->click();
    ASSERT_EQ(w.state(), updater::RunState::UpdateLoaded) << info->text().toStdString();
    EXPECT_TRUE(info->toolTip().isEmpty()) << info->toolTip().toStdString();
}

} // namespace
