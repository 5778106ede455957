// `tavik help --topic N [--index FILE]`: prints the page a help context number opens, so an
// index file can be checked without opening the help window.
#include "addon-base/tavikcli.h"
#include "help-viewer/core/HelpFolder.h"
#include "help-viewer/core/HelpIndex.h"
#include "platform/core/Error.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace {

int runHelp(const QStringList& args, tavik::cli::Context& ctx) {
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("topic"), QStringLiteral("Themennummer"), QStringLiteral("N")});
    parser.addOption({QStringLiteral("index"), QStringLiteral("Indexdatei"), QStringLiteral("FILE")});
    tavik::cli::parseArguments(parser, args);

    const QString topicText = tavik::cli::requiredValue(parser, QStringLiteral("topic"));
    bool ok = false;
    const int topic = topicText.toInt(&ok);
    if (!ok || topic <= 0)
        throw platform::Error(
            QStringLiteral("Die Themennummer \"%1\" ist keine ganze Zahl größer als 0.").arg(topicText));

    QString index = parser.value(QStringLiteral("index"));
    if (index.isEmpty())
        index = QDir(lxhilfe::installedHelpFolder()).filePath(lxhilfe::kIndexFileName);
    // Paths are printed and named in messages as the system writes them.
    index = QDir::toNativeSeparators(index);
    if (!QFileInfo(index).isFile())
        throw platform::Error(QStringLiteral("Die Indexdatei \"%1\" wurde nicht gefunden.").arg(index));

    const QStringList lines = lxhilfe::loadIndexLines(index); // a refused file throws its reason
    if (lines.isEmpty()) {
        ctx.err << QStringLiteral("Die Indexdatei \"%1\" enthält keine Themen (leer oder keine Textdatei).")
                       .arg(index)
                << Qt::endl;
        return 1;
    }
    const QString page = lxhilfe::topicPagePath(index, lines, topic);
    if (page.isEmpty()) {
        ctx.err << QStringLiteral("Zum Thema %1 gibt es in der Indexdatei \"%2\" keinen Eintrag.")
                       .arg(topic)
                       .arg(index)
                << Qt::endl;
        return 1;
    }
    ctx.out << page << Qt::endl;
    if (!QFileInfo(lxhilfe::pageFile(page)).isFile()) {
        ctx.err << QStringLiteral("Die Hilfeseite \"%1\" zum Thema %2 fehlt.").arg(page).arg(topic)
                << Qt::endl;
        return 1;
    }
    return 0;
}

const bool registered = tavik::cli::registerCommand({
    QStringLiteral("help"),
    QStringLiteral("--topic N [--index DATEI]"),
    QStringLiteral("Zeigt, welche Hilfeseite eine Themennummer der Indexdatei öffnet"),
    runHelp,
});

} // namespace
