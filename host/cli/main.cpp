// tavik: the command-line front end. Runs every exchange of the add-ons without windows, on
// the same cores and the same class database as tavikhost.
#include "addon-base/tavikcli.h"
#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "host/core/HostCallback.h"
#include "host/core/HostFolders.h"
#include "host/core/HostLocale.h"
#include "host/core/InstalledVersion.h"
#include "platform/core/CNumericLocale.h"
#include "platform/core/Error.h"
#include "platform/widgets/AppStyler.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <vector>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The class databases a command opened, with their callbacks, kept until the command ends.
class OpenClasses {
public:
    ~OpenClasses() {
        for (auto& entry : m_entries)
            entry.callback.reset();
    }
    tavik::Icallback* open(const QString& path) {
        Entry entry;
        entry.db = host::ClassDatabase::open(path, false);
        entry.callback = tavik::InterfaceRef<tavik::Icallback>(
            new host::HostCallback(*entry.db, platform::AppStyler::office2013Gray()));
        m_entries.push_back(std::move(entry));
        return m_entries.back().callback.get();
    }

private:
    struct Entry {
        std::unique_ptr<host::ClassDatabase> db;
        tavik::InterfaceRef<tavik::Icallback> callback;
    };
    std::vector<Entry> m_entries;
};

void printUsage(QTextStream& out) {
    out << "Aufruf: tavik BEFEHL [OPTIONEN]\n\nBefehle:\n";
    out << "  demo [--db DATEI|URI] [--out ORDNER]\n      Legt die Demoklasse an und führt jeden Austausch "
           "mit "
           "ihr aus.\n";
    for (const auto& command : tavik::cli::commands())
        out << "  " << command.name << ' ' << command.synopsis << "\n      " << command.summary << '\n';
    out << "\n  BEFEHL --help   zeigt die Optionen eines Befehls\n  --help          zeigt diese Hilfe\n"
           "  --version       zeigt die Version\n"
           "\n--db nimmt eine Klassendatei oder eine Klasse auf dem Schulserver, etwa\n"
           "postgresql://benutzer@server:5432/datenbank?schema=klasse_3a\n"
           "Das Passwort gehört nicht in die Adresse (andere Benutzer sehen die Befehlszeile):\n"
           "es steht in ~/.pgpass oder der Datei, die PGPASSFILE nennt, als Zeile\n"
           "server:5432:datenbank:benutzer:passwort (Datei nur für Sie lesbar, chmod 600).\n"
           "Ein Server außerhalb dieses Rechners wird nur verschlüsselt erreicht; mit\n"
           "sslrootcert=DATEI (Zertifikat der Schule) muss er auch seinen Namen nachweisen.\n";
}

// Qt warns on standard error when XDG_RUNTIME_DIR is not set (a login over ssh, a container,
// CI) and then uses /tmp/runtime-<user> anyway. Prepare that private folder and say so to Qt, so
// that a plain run prints nothing the user did not cause. Windows has no such folder.
void provideRuntimeFolder() {
#ifndef Q_OS_WIN
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QByteArray folder = QDir::tempPath().toLocal8Bit() + "/runtime-" + QByteArray::number(::getuid());
    ::mkdir(folder.constData(), 0700);
    struct stat info {};
    if (::lstat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
        (info.st_mode & 0077) == 0)
        qputenv("XDG_RUNTIME_DIR", folder);
#endif
}

int runDemo(const QStringList& args, tavik::cli::Context& ctx) {
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("db"), QStringLiteral("Klassendatei oder Adresse auf dem Schulserver"),
                      QStringLiteral("DATEI|URI")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("Ausgabeordner"), QStringLiteral("ORDNER")});
    tavik::cli::parseArguments(parser, args);
    const QString given = parser.isSet("db") ? parser.value("db") : host::defaultDemoDatabasePath();
    // A class file is named by its absolute path; a class on a school server by its address, and
    // its demo output goes beside the default demo class.
    const bool onServer = host::ClassDatabase::isServerAddress(given);
    const QString db = onServer ? given : QFileInfo(given).absoluteFilePath();
    host::createDemoClass(db);
    ctx.out << "Demoklasse angelegt: "
            << (onServer ? host::ClassDatabase::open(db, false)->path() : QDir::toNativeSeparators(db))
            << '\n';
    const QString outFolder =
        onServer ? QFileInfo(host::defaultDemoDatabasePath()).absolutePath() : QFileInfo(db).absolutePath();
    const QString outDir = parser.isSet("out") ? QFileInfo(parser.value("out")).absoluteFilePath()
                                               : outFolder + QStringLiteral("/Tavikorellan-Demo");
    if (!QDir().mkpath(outDir))
        throw platform::Error(QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden.").arg(outDir));
    for (const auto& step : tavik::cli::demoSteps()) {
        ctx.out << "== " << step.title << '\n';
        ctx.out.flush();
        step.run(ctx, db, outDir);
    }
    ctx.out << "Fertig.\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The front end never shows a window: a core application loads no platform plugin and no
    // font configuration, which is a third of the start-up of every command, and works the same
    // with or without a display.
    provideRuntimeFolder();
    QCoreApplication app(argc, argv);
    // Qt set the process locale from the environment; the C library's numbers stay in C form.
    platform::useCNumericLocale();
    QCoreApplication::setApplicationName(QStringLiteral("Tavikorellan"));
    QCoreApplication::setOrganizationName(QStringLiteral("ZADozu"));
    host::applyDefaultLocale();

    QTextStream out(stdout);
    QTextStream err(stderr);
    OpenClasses classes;
    tavik::cli::Context ctx{out, err, [&classes](const QString& path) { return classes.open(path); }};

    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h") ||
        (args.first() == QLatin1String("help") && args.size() == 1)) {
        printUsage(out);
        return args.isEmpty() ? 2 : 0;
    }
    if (args.first() == QLatin1String("--version") || args.first() == QLatin1String("-v")) {
        out << "tavik " << host::programVersion() << '\n';
        return 0;
    }
    const QString name = args.takeFirst();
    try {
        host::ensureHostFolders();
        if (name == QLatin1String("demo")) {
            tavik::cli::setCurrentCommand(
                name, QStringLiteral("[--db DATEI|URI] [--out ORDNER]"),
                QStringLiteral("Legt die Demoklasse an und führt jeden Austausch mit ihr aus."));
            return runDemo(args, ctx);
        }
        for (const auto& command : tavik::cli::commands())
            if (command.name == name) {
                tavik::cli::setCurrentCommand(command.name, command.synopsis, command.summary);
                return command.run(args, ctx);
            }
        err << "Unbekannter Befehl \"" << name << "\". \"tavik --help\" zeigt alle Befehle.\n";
        return 2;
    } catch (const tavik::cli::HelpRequested& help) {
        out << help.text;
        return 0;
    } catch (const tavik::cli::UsageError& e) {
        out.flush();
        err << "Fehler: " << e.message() << '\n';
        return 2;
    } catch (const platform::Error& e) {
        out.flush();
        err << "Fehler: " << e.message() << '\n';
        if (!e.detail().isEmpty())
            err << "  (" << e.detail() << ")\n";
        return 1;
    } catch (const std::exception& e) {
        out.flush();
        err << "Fehler: " << e.what() << '\n';
        return 1;
    }
}
