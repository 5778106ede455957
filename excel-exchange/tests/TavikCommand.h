#pragma once

// `tavik` run as a script runs it: the exit code and what it printed on each channel.

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace exceltest {

struct CommandRun {
    int code;
    QString out;
    QString err;
};

inline CommandRun tavik(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(TAVIK_BIN_DIR "/tavik"), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace exceltest
