#include "help-viewer/LXHilfewrapper.h"
#include "help-viewer/lxhilfemain.h"
#include "help-viewer/tests/HelpFixture.h"
#include "platform/registry/Registry.h"
#include "testsupport/gui/UserActions.h"

#include <QDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

QString shownPage(TLXHelp* help) {
    return QFileInfo(help->browser()->source().toLocalFile()).fileName();
}

class HelpWrapper : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::clearSettings();
        wrapper.setindexfile(QStringLiteral("hilfe.idx"));
        wrapper.setcaption(QStringLiteral("Testhilfe"));
        wrapper.helppath(fixtureFolder());
    }
    TLxhelpwrapper wrapper;
};

TEST_F(HelpWrapper, PropertiesOnlyStoreTheirValues) {
    EXPECT_EQ(wrapper.hilfe(), nullptr);
    EXPECT_EQ(wrapper.property("indexfile").toString(), QStringLiteral("hilfe.idx"));
    EXPECT_EQ(wrapper.property("Caption").toString(), QStringLiteral("Testhilfe"));
    EXPECT_TRUE(wrapper.setProperty("Caption", QStringLiteral("Andere")));
    EXPECT_EQ(wrapper.caption(), QStringLiteral("Andere"));
    EXPECT_EQ(wrapper.hilfe(), nullptr); // no window before the first request
    EXPECT_EQ(TLxhelpwrapper::palettePage(), QStringLiteral("ZA-Dozu"));
    EXPECT_EQ(TLxhelpwrapper::packageDescription(), QStringLiteral("Hilfe für ZA-Dozu Projekte"));
}

TEST_F(HelpWrapper, RequestsOpenPagesAndRecordHowHelpWasAsked) {
    struct Case {
        const char* name;
        std::function<void(TLxhelpwrapper&)> request;
        const char* page; // empty: window made, nothing shown
        TLXhilfestatus status;
    };
    const Case cases[] = {
        {"url", [](TLxhelpwrapper& w) { w.showurl(QStringLiteral("seite2.html")); }, "seite2.html",
         TLXhilfestatus::Url},
        {"url with folder", [](TLxhelpwrapper& w) { w.showurl(QStringLiteral("x/y/seite3.html")); },
         "seite3.html", TLXhilfestatus::Url},
        {"topic", [](TLxhelpwrapper& w) { w.showindex(12); }, "seite12.html", TLXhilfestatus::Index},
        {"topic 0", [](TLxhelpwrapper& w) { w.showindex(0); }, "", TLXhilfestatus::Index},
        {"unknown topic", [](TLxhelpwrapper& w) { w.showindex(4711); }, "", TLXhilfestatus::Index},
    };
    for (const auto& c : cases) {
        TLxhelpwrapper w;
        w.setindexfile(QStringLiteral("hilfe.idx"));
        w.setcaption(QStringLiteral("Testhilfe"));
        w.helppath(fixtureFolder());
        c.request(w);
        ASSERT_NE(w.hilfe(), nullptr) << c.name;
        EXPECT_EQ(w.hilfe()->windowTitle(), QStringLiteral("Testhilfe")) << c.name;
        EXPECT_EQ(w.hilfestatus(), c.status) << c.name;
        EXPECT_EQ(w.hilfe()->hilfeindex(), c.status) << c.name;
        EXPECT_EQ(w.hilfe()->isVisible(), *c.page != 0) << c.name;
        EXPECT_EQ(shownPage(w.hilfe()), QString::fromUtf8(c.page)) << c.name;
        if (c.status == TLXhilfestatus::Index) {
            EXPECT_FALSE(w.hilfe()->indexliste().isEmpty()) << c.name; // the index was loaded
        }
    }
}

TEST_F(HelpWrapper, CaptionReachesTheWindowAtTheNextRequest) {
    wrapper.showindex(1);
    TLXHelp* help = wrapper.hilfe();
    ASSERT_TRUE(help->isVisible());
    wrapper.setcaption(QStringLiteral("Neuer Titel"));
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Testhilfe"));
    wrapper.showindex(2);
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Neuer Titel"));
    EXPECT_EQ(wrapper.hilfe(), help); // the same window object
}

TEST_F(HelpWrapper, ClosedWindowIsShownAgainByTheNextRequest) {
    wrapper.showurl(QStringLiteral("start.html"));
    TLXHelp* help = wrapper.hilfe();
    testsupport::click(testsupport::child<QToolButton>(help, "Closebutton"));
    EXPECT_FALSE(help->isVisible());
    wrapper.showindex(3);
    EXPECT_EQ(wrapper.hilfe(), help);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(shownPage(help), QStringLiteral("seite3.html"));
    EXPECT_EQ(wrapper.url(), QStringLiteral("start.html"));
}

TEST_F(HelpWrapper, HelpPathChangesBetweenRequests) {
    testsupport::TempDir other;
    QFile::copy(fixtureFile(QStringLiteral("seite3.html")), other.file(QStringLiteral("start.html")));
    wrapper.showurl(QStringLiteral("start.html"));
    EXPECT_EQ(wrapper.hilfe()->starturl(), nativePath(fixtureFile(QStringLiteral("start.html"))));
    wrapper.helppath(other.path());
    wrapper.showurl(QStringLiteral("start.html"));
    EXPECT_EQ(wrapper.hilfe()->starturl(), nativePath(other.file(QStringLiteral("start.html"))));
}

TEST_F(HelpWrapper, EmptyHelpPathLooksAtTheRootAndDisablesNavigation) {
    TLxhelpwrapper w;
    w.showurl(QStringLiteral("lxhilfe-gibt-es-nicht.html"));
    ASSERT_NE(w.hilfe(), nullptr);
    EXPECT_EQ(w.hilfe()->completeurl(), nativePath(QStringLiteral("/lxhilfe-gibt-es-nicht.html")));
    EXPECT_TRUE(w.hilfe()->isVisible());
    EXPECT_FALSE(testsupport::child<QToolButton>(w.hilfe(), "Homebtn")->isEnabled());
}

TEST_F(HelpWrapper, TwoWrappersHaveTwoWindowsAndTheLastDestroyedWins) {
    const QString key = TLXHelp::geometryKeyPath();
    {
        QMainWindow form1;
        QMainWindow form2;
        auto* first = new TLxhelpwrapper(&form1);
        auto* second = new TLxhelpwrapper(&form2);
        for (auto* w : {first, second}) {
            w->helppath(fixtureFolder());
            w->showurl(QStringLiteral("start.html"));
        }
        ASSERT_NE(first->hilfe(), second->hilfe());
        EXPECT_EQ(first->hilfe()->parentWidget(), &form1);
        EXPECT_EQ(second->hilfe()->parentWidget(), &form2);
        first->hilfe()->move(10, 20);
        first->hilfe()->resize(400, 200);
        second->hilfe()->move(30, 40);
        second->hilfe()->resize(500, 250);
        delete second;
        EXPECT_EQ(platform::RegIniFile(key).readInteger(QStringLiteral("LXHilfe"), QStringLiteral("Width")),
                  500);
        delete first;
    }
    platform::RegIniFile ini(key);
    EXPECT_EQ(ini.readInteger(QStringLiteral("LXHilfe"), QStringLiteral("Width")), 400);
    EXPECT_EQ(ini.readInteger(QStringLiteral("LXHilfe"), QStringLiteral("Xpos")), 10);
}

TEST_F(HelpWrapper, OwnerWindowDestroyedBeforeTheWrapper) {
    auto* form = new QMainWindow;
    TLxhelpwrapper w(nullptr);
    // A wrapper owned elsewhere whose window hangs off the form: the form takes the window with it.
    auto* holder = new QObject(form);
    w.setParent(holder);
    w.helppath(fixtureFolder());
    w.showurl(QStringLiteral("start.html"));
    QPointer<TLXHelp> help = w.hilfe();
    const int shownWidth = help->width();
    w.setParent(nullptr);
    delete form;
    EXPECT_TRUE(help.isNull());
    EXPECT_EQ(w.hilfe(), nullptr);
    EXPECT_EQ(platform::RegIniFile(TLXHelp::geometryKeyPath())
                  .readInteger(QStringLiteral("LXHilfe"), QStringLiteral("Width")),
              shownWidth);
    w.showurl(QStringLiteral("seite2.html")); // a new window after the old one went
    ASSERT_NE(w.hilfe(), nullptr);
    EXPECT_EQ(shownPage(w.hilfe()), QStringLiteral("seite2.html"));
}

} // namespace

namespace {

TEST(HelpWrapperModal, HelpFromARunningDialogStaysUsableAndOutlivesIt) {
    testsupport::clearSettings();
    QMainWindow main;
    main.show();
    TLxhelpwrapper wrapper(&main);
    wrapper.setindexfile(QStringLiteral("hilfe.idx"));
    wrapper.helppath(fixtureFolder());

    QDialog dialog(&main);
    QPointer<QWidget> parentWhileModal;
    QTimer::singleShot(0, &dialog, [&] {
        wrapper.showurl(QStringLiteral("seite2.html"));
        // A child of the running dialog is not blocked by it.
        parentWhileModal = wrapper.hilfe()->parentWidget();
        dialog.accept();
    });
    dialog.exec();
    EXPECT_EQ(parentWhileModal.data(), &dialog);
    // Back with the main window once the dialog has closed, still open.
    ASSERT_NE(wrapper.hilfe(), nullptr);
    EXPECT_EQ(wrapper.hilfe()->parentWidget(), &main);
    EXPECT_TRUE(wrapper.hilfe()->isVisible());
    EXPECT_EQ(shownPage(wrapper.hilfe()), QStringLiteral("seite2.html"));
}

} // namespace
