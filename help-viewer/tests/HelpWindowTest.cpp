#include "help-viewer/lxhilfemain.h"
#include "help-viewer/tests/HelpFixture.h"
#include "platform/registry/Registry.h"
#include "testsupport/gui/UserActions.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QMainWindow>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextImageFormat>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

QToolButton* button(TLXHelp& help, const char* name) {
    return testsupport::child<QToolButton>(&help, name);
}

// The file name of the page the browser shows.
QString shownPage(TLXHelp& help) {
    return QFileInfo(help.browser()->source().toLocalFile()).fileName();
}

bool navigationEnabled(TLXHelp& help) {
    return button(help, "Gehe_Zurueck")->isEnabled() && button(help, "Homebtn")->isEnabled() &&
           button(help, "Gehe_vor")->isEnabled();
}

bool navigationDisabled(TLXHelp& help) {
    return !button(help, "Gehe_Zurueck")->isEnabled() && !button(help, "Homebtn")->isEnabled() &&
           !button(help, "Gehe_vor")->isEnabled();
}

// Follows the first link of the shown page whose target ends with `target`, as a click does.
void followLink(TLXHelp& help, const QString& target) {
    QTextBrowser* b = help.browser();
    for (QTextBlock block = b->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isAnchor() && f.anchorHref().endsWith(target)) {
                b->setSource(b->source().resolved(QUrl(f.anchorHref())));
                return;
            }
        }
    throw std::runtime_error("link not found: " + target.toStdString());
}

class HelpWindow : public ::testing::Test {
protected:
    void SetUp() override { testsupport::clearSettings(); }
    std::unique_ptr<TLXHelp> makeHelp() {
        auto help = std::make_unique<TLXHelp>();
        help->setpath(fixtureFolder());
        return help;
    }
};

TEST_F(HelpWindow, HasTheControlsOfTheForm) {
    TLXHelp help;
    EXPECT_EQ(help.windowTitle(), QStringLiteral("LXHelp"));
    EXPECT_EQ(help.size(), QSize(777, 215));
    EXPECT_TRUE(help.windowFlags().testFlag(Qt::Tool));
    ASSERT_NE(testsupport::child<QTextBrowser>(&help, "Helpbrowser"), nullptr);
    auto* panel = testsupport::child<QWidget>(&help, "Panel1");
    ASSERT_NE(panel, nullptr);
    help.show();
    EXPECT_EQ(panel->height(), 68);
    EXPECT_EQ(panel->geometry().bottom(), help.height() - 1);
    int left = -1;
    for (const char* name : {"Gehe_Zurueck", "Homebtn", "Gehe_vor", "Closebutton"}) {
        QToolButton* b = button(help, name);
        EXPECT_EQ(b->size(), QSize(49, 49)) << name;
        EXPECT_EQ(b->y(), 6) << name;
        EXPECT_FALSE(b->icon().isNull()) << name;
        if (left >= 0) {
            EXPECT_EQ(b->x(), left + 49 + 20) << name;
        }
        left = b->x();
    }
    // Centred on the window's outer width, frame included.
    EXPECT_EQ(button(help, "Gehe_Zurueck")->x(), help.frameGeometry().width() / 2 - 256 / 2);
}

TEST_F(HelpWindow, ButtonsFollowTheWidth) {
    TLXHelp help;
    help.show();
    help.resize(500, 300);
    const auto expectedLeft = [&] { return help.frameGeometry().width() / 2 - 128; };
    ASSERT_TRUE(testsupport::waitUntil([&] { return button(help, "Gehe_Zurueck")->x() == expectedLeft(); }));
    EXPECT_LT(expectedLeft(), 200);
    EXPECT_EQ(button(help, "Closebutton")->x(), expectedLeft() + 3 * 69);
}

TEST_F(HelpWindow, ShowsPagesByName) {
    struct Case {
        const char* url;
        const char* name;
        const char* page;
    };
    const Case cases[] = {
        {"start.html", "start.html", "start.html"},
        {"irgendwo/tief/seite2.html", "seite2.html", "seite2.html"}, // the folder part is ignored
        {"C:\\Programme\\Hilfe\\seite3.html", "seite3.html", "seite3.html"},
        {"seite12.html", "seite12.html", ""}, // lies in a subfolder: not found by name
    };
    for (const auto& c : cases) {
        auto help = makeHelp();
        help->executeurl(QString::fromUtf8(c.url));
        EXPECT_TRUE(help->isVisible()) << c.url; // shown even when the page is missing
        EXPECT_EQ(help->completeurl(), nativePath(fixtureFile(QString::fromUtf8(c.name)))) << c.url;
        if (*c.page) {
            EXPECT_EQ(shownPage(*help), QString::fromUtf8(c.page)) << c.url;
            EXPECT_TRUE(navigationEnabled(*help)) << c.url;
        } else {
            EXPECT_TRUE(help->browser()->source().isEmpty()) << c.url;
            EXPECT_TRUE(navigationDisabled(*help)) << c.url;
        }
    }
}

TEST_F(HelpWindow, ShowsPagesByTopic) {
    struct Case {
        int topic;
        const char* page; // empty: nothing happens and the window stays hidden
    };
    const Case cases[] = {
        {1, "start.html"},
        {2, "seite2.html"},
        {3, "seite3.html"},
        {12, "seite12.html"},
        {13, "seite12.html"},
        {0, ""},
        {-4, ""},
        {8, ""},
        {9, ""},
        {4, ""},
        {1000, ""},
    };
    for (const auto& c : cases) {
        auto help = makeHelp();
        help->setzeurlindexfile(QStringLiteral("hilfe.idx"));
        help->executeindex(c.topic);
        if (*c.page) {
            EXPECT_TRUE(help->isVisible()) << c.topic;
            EXPECT_EQ(shownPage(*help), QString::fromUtf8(c.page)) << c.topic;
            EXPECT_TRUE(navigationEnabled(*help)) << c.topic;
        } else {
            EXPECT_FALSE(help->isVisible()) << c.topic;
            EXPECT_TRUE(help->browser()->source().isEmpty()) << c.topic;
            EXPECT_TRUE(navigationEnabled(*help)) << c.topic;
        }
    }
}

TEST_F(HelpWindow, FindsTheIndexFile) {
    struct Case {
        const char* name;
        QString path;
        QString indexfile;
        QString complete;
    };
    const QString idx = fixtureFile(QStringLiteral("hilfe.idx"));
    // The index file comes back in the system's separators, whatever the program gave.
    const QString nativeIdx = nativePath(idx);
    const Case cases[] = {
        {"in the help folder", fixtureFolder(), QStringLiteral("hilfe.idx"), nativeIdx},
        {"folder part replaced by the help folder", fixtureFolder(), QStringLiteral("/anderswo/hilfe.idx"),
         nativeIdx},
        {"missing in the help folder", fixtureFolder(), QStringLiteral("gibtsnicht.idx"), QString()},
        {"no help folder: the path as given", QString(), idx, nativeIdx},
        {"help folder missing: the path as given", QStringLiteral("/gibt/es/nicht"), idx, nativeIdx},
    };
    for (const auto& c : cases) {
        TLXHelp help;
        help.setpath(c.path);
        help.setzeurlindexfile(c.indexfile);
        EXPECT_EQ(help.completeindexfile(), c.complete) << c.name;
        EXPECT_EQ(help.indexliste().isEmpty(), c.complete.isEmpty()) << c.name;
    }
}

TEST_F(HelpWindow, MissingSecondIndexKeepsTheFirstList) {
    auto help = makeHelp();
    help->setzeurlindexfile(QStringLiteral("hilfe.idx"));
    const QStringList first = help->indexliste();
    help->setzeurlindexfile(QStringLiteral("gibtsnicht.idx"));
    EXPECT_EQ(help->indexliste(), first);
    EXPECT_TRUE(help->completeindexfile().isEmpty());
    // Its pages still open from the folder the list came from.
    help->executeindex(12);
    EXPECT_EQ(shownPage(*help), QStringLiteral("seite12.html"));

    // A second index that exists replaces the lines.
    help->setzeurlindexfile(QStringLiteral("zweite.idx"));
    help->executeindex(1);
    EXPECT_EQ(shownPage(*help), QStringLiteral("seite3.html"));
}

TEST_F(HelpWindow, IndexThatIsNoTextBehavesLikeAnIndexWithoutTopics) {
    testsupport::TempDir dir;
    QFile::copy(fixtureFile(QStringLiteral("start.html")), dir.file(QStringLiteral("start.html")));
    QFile::copy(fixtureFile(QStringLiteral("binaer.idx")), dir.file(QStringLiteral("binaer.idx")));
    QByteArray huge;
    while (huge.size() < 3 * 1024 * 1024)
        huge += "1=start.html\n";
    writeBytes(dir.file(QStringLiteral("riesig.idx")), huge);

    for (const char* index : {"binaer.idx", "riesig.idx"}) {
        TLXHelp help;
        help.setpath(dir.path());
        help.setzeurlindexfile(dir.file(QStringLiteral("hilfe-ok.idx"))); // nothing yet
        help.setzeurlindexfile(QString::fromLatin1(index));
        EXPECT_EQ(help.completeindexfile(), nativePath(dir.file(QString::fromLatin1(index)))) << index;
        EXPECT_TRUE(help.indexliste().isEmpty()) << index;
        help.executeindex(1);
        EXPECT_FALSE(help.isVisible()) << index;
        // The window still works by page name.
        help.executeurl(QStringLiteral("start.html"));
        EXPECT_EQ(shownPage(help), QStringLiteral("start.html")) << index;
    }
}

TEST_F(HelpWindow, BackForwardAndHome) {
    auto help = makeHelp();
    // Back and forward on a fresh window do nothing and raise nothing.
    button(*help, "Gehe_Zurueck")->click();
    button(*help, "Gehe_vor")->click();
    button(*help, "Homebtn")->click();
    EXPECT_TRUE(help->browser()->source().isEmpty());

    help->executeurl(QStringLiteral("start.html"));
    followLink(*help, QStringLiteral("seite2.html"));
    followLink(*help, QStringLiteral("seite3.html"));
    followLink(*help, QStringLiteral("unter/seite12.html"));
    EXPECT_EQ(shownPage(*help), QStringLiteral("seite12.html"));

    struct Step {
        const char* button;
        const char* page;
    };
    const Step steps[] = {
        {"Gehe_Zurueck", "seite3.html"}, {"Gehe_Zurueck", "seite2.html"}, {"Gehe_vor", "seite3.html"},
        {"Homebtn", "start.html"},       {"Gehe_Zurueck", "seite3.html"}, {"Gehe_Zurueck", "seite2.html"},
        {"Gehe_Zurueck", "start.html"},  {"Gehe_Zurueck", "start.html"}, // nothing before the first
    };
    for (const auto& s : steps) {
        button(*help, s.button)->click();
        EXPECT_EQ(shownPage(*help), QString::fromUtf8(s.page)) << s.button;
    }
}

TEST_F(HelpWindow, HomeReturnsToThePageTheProgramOpenedLast) {
    auto help = makeHelp();
    help->executeurl(QStringLiteral("start.html"));
    help->executeurl(QStringLiteral("seite3.html"));
    followLink(*help, QStringLiteral("unter/seite12.html"));
    followLink(*help, QStringLiteral("../start.html"));
    EXPECT_EQ(help->starturl(), nativePath(fixtureFile(QStringLiteral("seite3.html"))));
    button(*help, "Homebtn")->click();
    EXPECT_EQ(shownPage(*help), QStringLiteral("seite3.html"));
}

TEST_F(HelpWindow, AFolderWithUmlautsOpensItsPagesByNameAndTopic) {
    testsupport::TempDir dir;
    const QString folder = makeUmlautHelpFolder(dir);
    auto help = std::make_unique<TLXHelp>();
    help->setpath(folder);
    help->setzeurlindexfile(QStringLiteral("Hilfeindex.txt"));
    EXPECT_EQ(help->completeindexfile(), nativePath(folder + QStringLiteral("/Hilfeindex.txt")));
    ASSERT_EQ(help->indexliste().size(), 2);

    help->executeurl(QStringLiteral("Übersicht.html"));
    EXPECT_EQ(help->completeurl(), nativePath(folder + QStringLiteral("/Übersicht.html")));
    EXPECT_EQ(shownPage(*help), QStringLiteral("Übersicht.html"));
    EXPECT_TRUE(help->browser()->toPlainText().contains(QStringLiteral("Übersicht")));

    help->executeindex(2);
    EXPECT_EQ(shownPage(*help), QStringLiteral("Noten.html"));
    EXPECT_EQ(help->starturl(), nativePath(folder + QStringLiteral("/Fächer/Noten.html")));
    EXPECT_TRUE(help->browser()->toPlainText().contains(QStringLiteral("Noten der Fächer")));
    EXPECT_TRUE(navigationEnabled(*help));
}

TEST_F(HelpWindow, PagesShowTheirImages) {
    auto help = makeHelp();
    help->setzeurlindexfile(QStringLiteral("hilfe.idx"));
    help->executeindex(12); // the image lies one folder up
    const QTextDocument* doc = help->browser()->document();
    QString imageName;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                imageName = it.fragment().charFormat().toImageFormat().name();
    ASSERT_EQ(imageName, QStringLiteral("../bild.png"));
    const QVariant image = doc->resource(QTextDocument::ImageResource, QUrl(imageName));
    const QVariant loaded =
        image.isValid() ? image
                        : help->browser()->loadResource(QTextDocument::ImageResource, QUrl(imageName));
    QImage img;
    if (loaded.userType() == QMetaType::QByteArray)
        img.loadFromData(loaded.toByteArray());
    else
        img = qvariant_cast<QImage>(loaded);
    EXPECT_EQ(img.size(), QSize(390, 140));
}

TEST_F(HelpWindow, MissingPageDisablesNavigationForGood) {
    struct Case {
        const char* name;
        std::function<void(TLXHelp&)> miss;
    };
    const Case cases[] = {
        {"by name", [](TLXHelp& h) { h.executeurl(QStringLiteral("fehlt.html")); }},
        {"by topic",
         [](TLXHelp& h) {
             h.setzeurlindexfile(QStringLiteral("hilfe.idx"));
             h.executeindex(7);
         }},
    };
    for (const auto& c : cases) {
        auto help = makeHelp();
        help->executeurl(QStringLiteral("start.html"));
        c.miss(*help);
        EXPECT_TRUE(help->isVisible()) << c.name;
        EXPECT_EQ(shownPage(*help), QStringLiteral("start.html")) << c.name; // keeps what it showed
        EXPECT_TRUE(navigationDisabled(*help)) << c.name;
        EXPECT_TRUE(button(*help, "Closebutton")->isEnabled()) << c.name;
        help->executeurl(QStringLiteral("seite2.html"));
        EXPECT_EQ(shownPage(*help), QStringLiteral("seite2.html")) << c.name;
        EXPECT_TRUE(navigationDisabled(*help)) << c.name;
    }
}

TEST_F(HelpWindow, CloseHidesAndTheNextRequestShowsAgain) {
    auto help = makeHelp();
    help->executeurl(QStringLiteral("start.html"));
    button(*help, "Closebutton")->click();
    EXPECT_FALSE(help->isVisible());
    help->executeurl(QStringLiteral("seite2.html"));
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(shownPage(*help), QStringLiteral("seite2.html"));
}

TEST_F(HelpWindow, StaysAboveItsOwnersWindow) {
    QMainWindow host;
    auto* inner = new QWidget(&host);
    host.setCentralWidget(inner);
    TLXHelp owned(inner);
    EXPECT_EQ(owned.parentWidget(), &host); // the owner's top-level window
    EXPECT_TRUE(owned.isWindow());
    EXPECT_TRUE(owned.windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(owned.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    TLXHelp alone;
    EXPECT_TRUE(alone.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(HelpWindow, GeometryIsStoredOnDestructionAndRestoredClamped) {
    const QString key = TLXHelp::geometryKeyPath();
    EXPECT_TRUE(key.startsWith(QStringLiteral("Software\\ZADozu\\")));
    {
        TLXHelp help;
        help.show();
        help.move(120, 90); // the outer (frame) position, as the stored values are
        help.resize(600, 300);
        help.hide(); // hiding stores nothing
        EXPECT_FALSE(platform::RegIniFile(key).sectionExists(QStringLiteral("LXHilfe")));
    }
    platform::RegIniFile ini(key);
    EXPECT_EQ(ini.readInteger(QStringLiteral("LXHilfe"), QStringLiteral("Width")), 600);
    EXPECT_EQ(ini.readInteger(QStringLiteral("LXHilfe"), QStringLiteral("Height")), 300);
    EXPECT_EQ(ini.readInteger(QStringLiteral("LXHilfe"), QStringLiteral("Xpos")), 120);
    EXPECT_EQ(ini.readInteger(QStringLiteral("LXHilfe"), QStringLiteral("Ypos")), 90);

    struct Case {
        const char* name;
        int x, y, w, h;
        QRect expected; // the offscreen screen is 800 x 800
    };
    const Case cases[] = {
        {"as stored", 120, 90, 600, 300, QRect(120, 90, 600, 300)},
        {"wider than the screen", 0, 0, 5000, 300, QRect(0, 0, 800, 300)},
        {"higher than the screen", 0, 0, 600, 5000, QRect(0, 0, 600, 800)},
        {"beyond the edges", 900, 801, 300, 200, QRect(10, 10, 300, 200)},
        {"left monitor", -700, 50, 300, 200, QRect(-700, 50, 300, 200)},
    };
    {
        // Showing and closing again stores the same place: no drift by the window frame.
        TLXHelp help;
        help.show();
        help.close();
    }
    EXPECT_EQ(ini.readInteger(QStringLiteral("LXHilfe"), QStringLiteral("Xpos")), 120);
    EXPECT_EQ(ini.readInteger(QStringLiteral("LXHilfe"), QStringLiteral("Ypos")), 90);
    EXPECT_EQ(ini.readInteger(QStringLiteral("LXHilfe"), QStringLiteral("Width")), 600);

    for (const auto& c : cases) {
        ini.writeInteger(QStringLiteral("LXHilfe"), QStringLiteral("Xpos"), c.x);
        ini.writeInteger(QStringLiteral("LXHilfe"), QStringLiteral("Ypos"), c.y);
        ini.writeInteger(QStringLiteral("LXHilfe"), QStringLiteral("Width"), c.w);
        ini.writeInteger(QStringLiteral("LXHilfe"), QStringLiteral("Height"), c.h);
        TLXHelp help;
        EXPECT_EQ(QRect(help.pos(), help.size()), c.expected) << c.name;
    }
}

} // namespace
