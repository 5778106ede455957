#pragma once

#include "testsupport/TestSupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace zeugnistest {

struct CliRun {
    int code;
    QString out, err;
};

// Runs the real front end with a private home (settings and documents in a temporary folder);
// `searchPath` replaces PATH when set (a machine without some program).
inline CliRun runTavik(const testsupport::TempDir& home, const QStringList& args,
                       const QString& searchPath = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!searchPath.isEmpty())
        env.insert("PATH", searchPath);
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.file("config"));
    env.insert("XDG_DATA_HOME", home.file("data"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TAVIK_BIN_DIR "/tavik"), args);
    p.waitForFinished(180000);
    return {p.exitCode(), testsupport::programText(p.readAllStandardOutput()),
            testsupport::programText(p.readAllStandardError())};
}

} // namespace zeugnistest
