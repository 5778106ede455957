// The folders and the demo class a first start makes, below a user's folders.
#include "host/core/HostFolders.h"
#include "addon-base/delfunc.h"
#include "addon-base/tavikfiles.h"
#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "platform/data/Table.h"
#include "testsupport/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// A user named with umlauts, as C:\Users\Jürgen on a teacher's Windows machine.
class HostFolders : public ::testing::Test {
protected:
    void SetUp() override {
        m_user = m_tmp.file("Users/Jürgen");
        tavik::setdocumentsfolderoverride(m_user + "/Documents");
        tavik::setappdatafolderoverride(m_user + "/AppData/Roaming");
    }
    void TearDown() override {
        tavik::setdocumentsfolderoverride({});
        tavik::setappdatafolderoverride({});
    }
    testsupport::TempDir m_tmp;
    QString m_user;
};

TEST_F(HostFolders, TheFirstStartMakesTheFoldersAndTheDemoClassBesideTheProgramsData) {
    host::ensureHostFolders();
    for (const QString& folder :
         {tavik::getdocpath(), tavik::getappdatapath(), tavik::getconfigpath(), tavik::getzeugnispath()})
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    EXPECT_TRUE(QFileInfo(m_user + "/AppData/Roaming/ZADozu/Tavikorellan/Zeugnisse").isDir());

    // The demo class lies in the application-data folder made above, in one style of separators.
    const QString demo = host::defaultDemoDatabasePath();
    EXPECT_EQ(demo,
              QDir::toNativeSeparators(m_user + "/AppData/Roaming/ZADozu/Tavikorellan/Demoklasse.sqlite"));
    host::createDemoClass(demo);
    EXPECT_TRUE(QFileInfo(m_user + "/AppData/Roaming/ZADozu/Tavikorellan/Demoklasse.sqlite").isFile());
    EXPECT_EQ(host::ClassDatabase::open(demo, false)->pupils().recordCount(), 25);
}

} // namespace
