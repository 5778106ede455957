// The help pages that ship with the program, as they lie in the build tree.
#include "help-viewer/core/HelpFolder.h"
#include "help-viewer/core/HelpIndex.h"
#include "help-viewer/lxhilfemain.h"
#include "help-viewer/tests/HelpFixture.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

const QString kHelpDir = QStringLiteral(TAVIK_HELP_BUILD_DIR);

QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

TEST(HelpPages, EveryIndexEntryNamesAnExistingPage) {
    const QString index = QDir(kHelpDir).filePath(lxhilfe::kIndexFileName);
    const QStringList lines = lxhilfe::readIndexLines(index);
    ASSERT_FALSE(lines.isEmpty()) << index.toStdString();
    int entries = 0;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || line.startsWith(u';'))
            continue;
        ++entries;
        bool ok = false;
        const int topic = line.left(eq).toInt(&ok);
        EXPECT_TRUE(ok && topic > 0) << line.toStdString();
        const QString page = lxhilfe::topicPagePath(index, lines, topic);
        EXPECT_TRUE(QFileInfo(lxhilfe::pageFile(page)).isFile()) << line.toStdString();
        // A place on the page is one the page defines.
        const QString anchor = lxhilfe::pageAnchor(page);
        if (!anchor.isEmpty()) {
            EXPECT_TRUE(readText(lxhilfe::pageFile(page)).contains(QStringLiteral("name=\"%1\"").arg(anchor)))
                << line.toStdString();
        }
    }
    EXPECT_GE(entries, 9);
}

TEST(HelpPages, EveryLocalLinkAndImageResolves) {
    static const QRegularExpression target(QStringLiteral("(?:href|src)=\"([^\"]+)\""));
    int pages = 0;
    QDirIterator it(kHelpDir, {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString page = it.next();
        ++pages;
        const QString html = readText(page);
        EXPECT_TRUE(html.contains(QStringLiteral("<title>"))) << page.toStdString();
        for (auto m = target.globalMatch(html); m.hasNext();) {
            QString ref = m.next().captured(1);
            if (ref.startsWith(u'#') || ref.contains(QStringLiteral("://")) ||
                ref.startsWith(QStringLiteral("mailto:")))
                continue;
            ref = ref.section(u'#', 0, 0);
            const QString file = QFileInfo(page).dir().filePath(ref);
            EXPECT_TRUE(QFileInfo(file).isFile()) << page.toStdString() << " -> " << ref.toStdString();
        }
    }
    EXPECT_GE(pages, 9);
}

TEST(HelpPages, EachTopicOpensThePageOfItsDialog) {
    struct Case {
        int topic;
        QStringList texts; // texts the dialog shows, described on its page
    };
    const Case cases[] = {
        {1, {QStringLiteral("Inhalt")}},
        {2, {QStringLiteral("Hauptfenster")}},
        // The host's tabs open the main window's page at their own part.
        {6, {QStringLiteral("Die Schülerliste")}},
        {7, {QStringLiteral("Versetzt")}},
        {8, {QStringLiteral("Kennung"), QStringLiteral("Klasse (Klassenstufe)")}},
        {4,
         {QStringLiteral("Tavikorellan - Export im Ascii / Ansi Format"), QStringLiteral("Feldtrennzeichen"),
          QStringLiteral("Zeichenketten in Hochkommas"),
          QStringLiteral("Felder trennen durch Absatzmarkierung"),
          QStringLiteral("Daten im ASCII-Format (für DOS) speichern")}},
        {5,
         {QStringLiteral("Tavikorellan - Import ASCII Datei"), QStringLiteral("Feldnamen in erster Zeile"),
          QStringLiteral("Trennen durch Absatzzeichen"), QStringLiteral("Daten im DOS - Format (= ASCII)"),
          QStringLiteral("Felder der Importdatei")}},
        {10,
         {QStringLiteral("Tavikorellan - Excel Export"), QStringLiteral("Excel Datei"),
          QStringLiteral("Excel - Export beendet")}},
        {11,
         {QStringLiteral("Tavikorellan - Excel Import"), QStringLiteral("Überschriften in erster Zeile"),
          QStringLiteral("Datensätze in Spalten"), QStringLiteral("Felder der Schülerdatei")}},
        {20,
         {QStringLiteral("Zeugnis Export"), QStringLiteral("Bezeichnung der Schule"),
          QStringLiteral("Mit Noten"), QStringLiteral("Wiederbeginn")}},
        {21,
         {QStringLiteral("Wählen Sie eine Vorlage"), QStringLiteral("Sortierung"),
          QStringLiteral("Geschlecht, Name")}},
        {30, {QStringLiteral("Hilfefenster")}},
    };
    for (const auto& c : cases) {
        TLXHelp help;
        help.setpath(kHelpDir);
        help.setzeurlindexfile(lxhilfe::kIndexFileName);
        help.executeindex(c.topic);
        ASSERT_TRUE(help.isVisible()) << c.topic;
        const QString text = help.browser()->toPlainText();
        for (const QString& t : c.texts)
            EXPECT_TRUE(text.contains(t)) << "topic " << c.topic << ": " << t.toStdString();
    }
}

} // namespace
