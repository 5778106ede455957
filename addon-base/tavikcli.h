#pragma once

#include "platform/core/Error.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <vector>

class QCommandLineParser;

namespace tavik {
class Icallback;
}

namespace tavik::cli {

// What a subcommand of the command-line front end `tavik` gets to work with.
struct Context {
    QTextStream& out;
    QTextStream& err;
    // Opens (or creates) the class database at `dbPath` the way the host does and returns its
    // callback; the context owns it until the command ends.
    std::function<Icallback*(const QString& dbPath)> openClass;
};

// A subcommand: `tavik NAME args...`. The handler returns the exit code; a platform::Error it
// throws is printed as a German message with exit code 1.
struct Command {
    QString name;
    QString synopsis; // "--db DB --out FILE [--quote]"
    QString summary;  // one German line for `tavik --help`
    std::function<int(const QStringList& args, Context& ctx)> run;
};

// A step of `tavik demo`: runs one exchange on the demo class and prints where files landed.
struct DemoStep {
    int order;
    QString title;
    std::function<void(Context& ctx, const QString& dbPath, const QString& outDir)> run;
};

// Registration from static initialisers of the subcommand modules; returns true so it can
// initialise a namespace-scope constant.
bool registerCommand(Command command);
bool registerDemoStep(DemoStep step);
const std::vector<Command>& commands();
std::vector<DemoStep> demoSteps(); // sorted by order

// A wrong call (an unknown option, a value missing): exit code 2, as command-line programs use it.
class UsageError : public platform::Error {
public:
    using platform::Error::Error;
};

// "--help" or "-h" was given: `text` is the command's German help; exit code 0.
struct HelpRequested {
    QString text;
};

// The command being run, so that its help can name it (set by the front end).
void setCurrentCommand(const QString& name, const QString& synopsis, const QString& summary);

// Parses `args` (without the subcommand name) with `parser`. "--help" throws HelpRequested with
// the command's options; unknown options and missing values throw UsageError with a German
// message that names them.
void parseArguments(QCommandLineParser& parser, const QStringList& args);
// The value of a required option; throws platform::Error naming the option when it is missing.
QString requiredValue(const QCommandLineParser& parser, const QString& option);

} // namespace tavik::cli
