#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

// The workers of the spreadsheet and document code are std::threads that match patterns (the
// safe writer's leftovers, cell texts). Each one ends after its match; on Windows the end of
// such a thread once crashed the program in Qt's per-thread pattern stack.
TEST(RegularExpressionThreads, ThreadsThatMatchAndEndLeaveTheProgramRunning) {
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.tmp-([a-z]+)-([0-9]+)-[0-9]{6}$"));
    int matched = 0;
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> workers;
        std::vector<int> results(8, 0);
        for (int i = 0; i < 8; ++i)
            workers.emplace_back([&results, i] {
                const QString name =
                    QStringLiteral(".Klasse %1.xlsx.tmp-host-%2-000123").arg(i).arg(1000 + i);
                const QRegularExpressionMatch m = pattern.match(name);
                results[i] = m.hasMatch() && m.captured(3).toInt() == 1000 + i ? 1 : 0;
            });
        for (std::thread& w : workers)
            w.join();
        for (int r : results)
            matched += r;
    }
    EXPECT_EQ(matched, 160);
}
