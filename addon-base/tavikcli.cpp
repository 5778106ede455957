/*
 * Collects subcommands and demo steps in process-wide lists and turns a command's arguments into
 * parsed options or an exception. Modules add entries through registerCommand and
 * registerDemoStep, and the front end reads them back sorted. setCurrentCommand has to run before
 * parseArguments, because help and error texts take the command's name from that shared state.
 */
#include "addon-base/tavikcli.h"

#include "platform/core/Error.h"

#include <QCommandLineParser>
#include <algorithm>

namespace tavik::cli {

namespace {
// A function-local static is built on first use, so static initialisers in other modules can
// register in whatever order they run.
std::vector<Command>& commandList() {
    static std::vector<Command> list;
    return list;
}
std::vector<DemoStep>& demoList() {
    static std::vector<DemoStep> list;
    return list;
}
struct CurrentCommand {
    QString name, synopsis, summary;
};
CurrentCommand& current() {
    static CurrentCommand command;
    return command;
}

// QCommandLineParser's messages are English ("Unknown option 'x'."); the user reads German.
QString germanParserError(const QString& english) {
    // The first match wins, so "Unknown options" must stand before its own prefix "Unknown
    // option"; otherwise "Unknown options: a, b." would become "Unbekannte Options: a, b.".
    static const struct {
        const char* prefix;
        const char* german;
    } known[] = {{"Unknown options", "Unbekannte Optionen"},
                 {"Unknown option", "Unbekannte Option"},
                 {"Missing value after", "Es fehlt der Wert nach"},
                 {"Unexpected value after", "Unerwarteter Wert nach"}};
    for (const auto& k : known)
        if (english.startsWith(QLatin1String(k.prefix)))
            return QString::fromUtf8(k.german) + english.mid(qsizetype(qstrlen(k.prefix)));
    return english;
}

// The parser's own option list (value names and German descriptions) under a German heading.
QString helpFor(const QCommandLineParser& parser) {
    const QString own = parser.helpText();
    // The search starts after the usage line and finds the colon that ends the option heading;
    // mid(options + 2) then drops that heading.
    const qsizetype options = own.indexOf(QStringLiteral(":\n"), own.indexOf(u'\n') + 1);
    QString text = QStringLiteral("Aufruf: tavik %1 %2\n").arg(current().name, current().synopsis);
    if (!current().summary.isEmpty())
        text += current().summary + u'\n';
    if (options >= 0)
        text += QStringLiteral("\nOptionen:\n") + own.mid(options + 2);
    text += QStringLiteral("\n\"tavik %1 --help\" zeigt diese Hilfe.\n").arg(current().name);
    return text;
}
} // namespace

void setCurrentCommand(const QString& name, const QString& synopsis, const QString& summary) {
    current() = {name, synopsis, summary};
}

bool registerCommand(Command command) {
    commandList().push_back(std::move(command));
    return true;
}

bool registerDemoStep(DemoStep step) {
    demoList().push_back(std::move(step));
    return true;
}

const std::vector<Command>& commands() {
    // Sorts the shared list in place; a later registration can invalidate iterators into the
    // returned reference.
    auto& list = commandList();
    std::sort(list.begin(), list.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    return list;
}

std::vector<DemoStep> demoSteps() {
    // Sorts a copy; steps with equal order values keep their registration order.
    std::vector<DemoStep> steps = demoList();
    std::stable_sort(steps.begin(), steps.end(),
                     [](const DemoStep& a, const DemoStep& b) { return a.order < b.order; });
    return steps;
}

void parseArguments(QCommandLineParser& parser, const QStringList& args) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Tested before parsing, so help also appears beside invalid arguments. The parser must
    // already hold its options, since helpFor prints them.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h")) ||
        args.contains(QStringLiteral("-help")))
        throw HelpRequested{helpFor(parser)};
    // QCommandLineParser expects the program name first.
    QStringList full = args;
    full.prepend(QStringLiteral("tavik"));
    if (!parser.parse(full))
        throw UsageError(QStringLiteral("Ungültige Argumente: %1 \"tavik %2 --help\" zeigt die Optionen.")
                             .arg(germanParserError(parser.errorText()), current().name),
                         parser.errorText());
}

QString requiredValue(const QCommandLineParser& parser, const QString& option) {
    const QString value = parser.value(option);
    // An option that has just a default value is not set and counts as missing, as does an
    // explicitly empty value.
    if (!parser.isSet(option) || value.isEmpty())
        throw platform::Error(QStringLiteral("Die Option --%1 fehlt.").arg(option));
    return value;
}

} // namespace tavik::cli
