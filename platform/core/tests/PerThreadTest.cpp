#include "platform/core/PerThread.h"

#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>

namespace {

struct LocaleSlot;
struct CountSlot;

} // namespace

// Worker threads keep a locale of their own and match regular expressions, as the merge's and the
// workbook's threads do, and then end: many of them, so that a destructor working on freed memory
// (the fault of thread_local objects on Windows) would crash the test.
TEST(PerThread, EachThreadKeepsItsOwnValueAndThreadsThatUsedOneEndCleanly) {
    platform::perThread<std::optional<QLocale>, LocaleSlot>().emplace(QLocale::c());
    static const QRegularExpression pair(QStringLiteral("(\\d+),(\\d+)"));
    std::atomic<int> matched{0};
    std::atomic<int> ownValues{0};
    for (int round = 0; round < 40; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                auto& locale = platform::perThread<std::optional<QLocale>, LocaleSlot>();
                if (!locale)
                    locale.emplace(QLocale::German);
                int& count = platform::perThread<int, CountSlot>();
                for (int i = 0; i < 20; ++i) {
                    ++count;
                    if (pair.match(QStringLiteral("Note %1,%2").arg(t).arg(i)).hasMatch())
                        ++matched;
                }
                if (count == 20 && locale->language() == QLocale::German)
                    ++ownValues;
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    }
    EXPECT_EQ(matched.load(), 40 * 8 * 20);
    EXPECT_EQ(ownValues.load(), 40 * 8) << "a new thread starts from its own default value";
    // The main thread's own values are untouched by the workers.
    const QLocale::Language mainLanguage =
        platform::perThread<std::optional<QLocale>, LocaleSlot>()->language();
    EXPECT_EQ(mainLanguage, QLocale::C);
    const int mainCount = platform::perThread<int, CountSlot>();
    EXPECT_EQ(mainCount, 0);
}
