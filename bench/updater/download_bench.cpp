// The window's whole run, as a click on "Starten" in dizevezod does it: update information,
// package (worker thread, hand-overs to the progress bar, an event loop waiting for the end),
// signature, signature check, and the package put under its name. It ends with 0 only when the
// window reached "Update geladen", so a run that measures a failure or a partial download
// cannot pass for a fast one.
// Usage: tavikupdater_download_bench CONFIG.upd INSTALLED_VERSION DOWNLOAD_FOLDER
#include "platform/registry/Registry.h"
#include "updater/automain.h"
#include "updater/core/UpdConfig.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "Aufruf: %s KONFIGURATION.upd INSTALLIERTE_VERSION DOWNLOADORDNER\n", argv[0]);
        return 2;
    }
    const QString configFile = QString::fromLocal8Bit(argv[1]);
    const QString installed = QString::fromLocal8Bit(argv[2]);
    const QString downloadFolder = QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath();

    // A private program folder with the configuration beside the program, and private settings
    // holding the installed version, so that the user's own settings stay untouched.
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir(dir.path()).mkpath(QStringLiteral("tmp")))
        return 2;
    const QString program = dir.filePath(QStringLiteral("dizevezod"));
    if (!QFile::copy(configFile, program + QStringLiteral(".upd")))
        return 2;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       dir.filePath(QStringLiteral("settings")));
    const updater::UpdConfig config = updater::readUpdConfig(configFile);
    auto key = platform::RegistryKey::open(config.registry, true);
    if (!key) {
        std::fprintf(stderr, "Registry-Schlüssel ungültig: %s\n", qPrintable(config.registry));
        return 2;
    }
    key->writeString(config.version, installed);
    key.reset();

    UpdaterEnvironment environment;
    environment.programPath = program;
    environment.tempFolder = dir.filePath(QStringLiteral("tmp"));
    environment.downloadFolder = downloadFolder;
    environment.terminate = [] {};
    TFmain window(environment);
    window.show();
    QElapsedTimer clock;
    clock.start();
    window.StartbtnClick();
    const bool loaded = window.state() == updater::RunState::UpdateLoaded;
    std::fprintf(stderr, "%s in %lld ms\n", loaded ? "Update geladen" : "Abbruch",
                 static_cast<long long>(clock.elapsed()));
    if (!loaded) {
        const auto* info = window.findChild<QLabel*>(QStringLiteral("Info"));
        std::fprintf(stderr, "%s\n", info ? qPrintable(info->text()) : "");
        return 1;
    }
    std::printf("%s\n", qPrintable(QDir::toNativeSeparators(window.Localpatchfile())));
    return 0;
}
