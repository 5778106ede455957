#include "addon-base/tavikcli.h"

#include "platform/core/Error.h"

#include <QCommandLineParser>
#include <algorithm>

namespace tavik::cli {

namespace {
std::vector<Command>& commandList() {
    static std::vector<Command> list;
    return list;
}
std::vector<DemoStep>& demoList() {
    static std::vector<DemoStep> list;
    return list;
}
} // namespace

bool registerCommand(Command command) {
    commandList().push_back(std::move(command));
    return true;
}

bool registerDemoStep(DemoStep step) {
    demoList().push_back(std::move(step));
    return true;
}

const std::vector<Command>& commands() {
    auto& list = commandList();
    std::sort(list.begin(), list.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    return list;
}

std::vector<DemoStep> demoSteps() {
    std::vector<DemoStep> steps = demoList();
    std::stable_sort(steps.begin(), steps.end(),
                     [](const DemoStep& a, const DemoStep& b) { return a.order < b.order; });
    return steps;
}

void parseArguments(QCommandLineParser& parser, const QStringList& args) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // QCommandLineParser expects the program name first.
    QStringList full = args;
    full.prepend(QStringLiteral("tavik"));
    if (!parser.parse(full))
        throw platform::Error(QStringLiteral("Ungültige Argumente: %1").arg(parser.errorText()));
}

QString requiredValue(const QCommandLineParser& parser, const QString& option) {
    const QString value = parser.value(option);
    if (!parser.isSet(option) || value.isEmpty())
        throw platform::Error(QStringLiteral("Die Option --%1 fehlt.").arg(option));
    return value;
}

} // namespace tavik::cli
