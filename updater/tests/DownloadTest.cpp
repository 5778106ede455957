#include "platform/http/tests/TestServer.h"
#include "testsupport/FileSystemLimits.h"
#include "testsupport/TestSupport.h"
#include "updater/autothread.h"
#include "updater/core/FileDownload.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

#ifdef Q_OS_WIN
#include <io.h>
#endif

namespace {

QByteArray payload(int n) {
    QByteArray p;
    while (p.size() < n)
        p.append("0123456789abcdef");
    return p.left(n);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// What the window thread saw of one download run by TUrlthread.
struct Observed {
    bool error = true;
    QString errortext;
    std::vector<std::pair<int, int>> ranges;
    std::vector<int> steps;
    int ends = 0;
    bool callbacksOnWindowThread = true;
};

Observed runThread(const QString& hostPort, const QString& serverPath, const QString& file,
                   const QString& target, int readTimeout = 2) {
    Observed o;
    TUrlthread worker;
    worker.seturl(hostPort);
    worker.setserverpath(serverPath);
    worker.setserverfilename(file);
    worker.setfilename(target);
    worker.setTimeouts(2, readTimeout);
    QObject receiver;
    QThread* window = QThread::currentThread();
    QEventLoop loop;
    QObject::connect(
        &worker, &TUrlthread::Progresssettings, &receiver,
        [&](int max, int min) {
            o.callbacksOnWindowThread &= QThread::currentThread() == window;
            o.ranges.emplace_back(min, max);
        },
        Qt::BlockingQueuedConnection);
    QObject::connect(
        &worker, &TUrlthread::progressstep, &receiver,
        [&](int pos) {
            o.callbacksOnWindowThread &= QThread::currentThread() == window;
            o.steps.push_back(pos);
        },
        Qt::BlockingQueuedConnection);
    QObject::connect(
        &worker, &TUrlthread::signalthreadende, &receiver,
        [&](bool) {
            ++o.ends;
            loop.quit();
        },
        Qt::BlockingQueuedConnection);
    worker.start();
    loop.exec();
    worker.wait();
    o.error = worker.threaderror();
    o.errortext = worker.errortext();
    return o;
}

QStringList leftovers(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

class DownloadTest : public ::testing::Test {
protected:
    testsupport::HttpTestServer server;
    testsupport::TempDir dir;
};

TEST_F(DownloadTest, ProgressIsTheRunningTotalEndingAtTheFinalSize) {
    server.putFile("upd/file.bin", payload(10000));
    const Observed o = runThread(server.url(""), "upd", "file.bin", dir.file("file.bin"));
    ASSERT_FALSE(o.error) << o.errortext.toStdString();
    EXPECT_EQ(readFile(dir.file("file.bin")), payload(10000));
    ASSERT_EQ(o.ranges.size(), 1u);
    EXPECT_EQ(o.ranges[0], std::make_pair(0, 10000));
    ASSERT_FALSE(o.steps.empty());
    EXPECT_EQ(o.steps.back(), 10000);
    EXPECT_TRUE(std::is_sorted(o.steps.begin(), o.steps.end()));
    EXPECT_EQ(o.ends, 1);
    EXPECT_TRUE(o.callbacksOnWindowThread);
}

TEST_F(DownloadTest, HandOversAreBatchedByTime) {
    // 30 MB in 4096-byte blocks would be over 7000 hand-overs; by time there are a few dozen.
    server.putFile("upd/big.bin", QByteArray(30 << 20, 'b'));
    QElapsedTimer clock;
    clock.start();
    const Observed o = runThread(server.url(""), "upd", "big.bin", dir.file("big.bin"));
    const qint64 elapsed = clock.elapsed();
    ASSERT_FALSE(o.error) << o.errortext.toStdString();
    EXPECT_EQ(o.steps.back(), 30 << 20);
    EXPECT_LE(static_cast<qint64>(o.steps.size()), elapsed / TUrlthread::kProgressIntervalMs + 2);
    EXPECT_EQ(QFileInfo(dir.file("big.bin")).size(), 30 << 20);
}

TEST_F(DownloadTest, EmptyBodyMakesAnEmptyFileWithoutProgressSteps) {
    server.putFile("upd/empty", {});
    const Observed o = runThread(server.url(""), "upd", "empty", dir.file("empty"));
    ASSERT_FALSE(o.error);
    EXPECT_EQ(o.ranges, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_TRUE(o.steps.empty());
    EXPECT_EQ(readFile(dir.file("empty")), QByteArray());
}

TEST_F(DownloadTest, MissingOrNonNumericLengthGivesRangeZero) {
    for (const char* path : {"nolength/5000", "badlength/5000"}) {
        SCOPED_TRACE(path);
        const Observed o = runThread(server.url(""), "x", path, dir.file("n"));
        ASSERT_FALSE(o.error) << o.errortext.toStdString();
        EXPECT_EQ(o.ranges, (std::vector<std::pair<int, int>>{{0, 0}}));
        EXPECT_EQ(readFile(dir.file("n")), payload(5000));
    }
}

TEST_F(DownloadTest, ExistingFileIsReplacedFromTheStart) {
    QFile old(dir.file("f"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(50000, 'o'));
    old.close();
    server.putFile("upd/f", "neu");
    const Observed o = runThread(server.url(""), "upd", "f", dir.file("f"));
    ASSERT_FALSE(o.error);
    EXPECT_EQ(readFile(dir.file("f")), "neu");
}

TEST_F(DownloadTest, FailedDownloadsLeaveNothingUnderTheTargetName) {
    // An older file of that name stays as it was; no partial or temporary file remains.
    QFile old(dir.file("keep"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("alt");
    old.close();
    struct Case {
        const char* path;
        const char* target;
    };
    for (const Case c :
         {Case{"status/404", "keep"}, Case{"status/500", "new"}, Case{"cut/3000/10000", "keep"},
          Case{"cut/3000/10000", "new"}, Case{"stallbody/5000", "new"}}) {
        SCOPED_TRACE(c.path);
        const Observed o = runThread(server.url(""), "x", c.path, dir.file(c.target), 1);
        EXPECT_TRUE(o.error);
        EXPECT_FALSE(o.errortext.isEmpty());
        EXPECT_EQ(o.ends, 1);
        EXPECT_EQ(leftovers(dir.path()), QStringList{"keep"});
        EXPECT_EQ(readFile(dir.file("keep")), "alt");
    }
    // A refused connection and a target folder that does not exist.
    const Observed refused = runThread("127.0.0.1:1", "x", "y", dir.file("new"));
    EXPECT_TRUE(refused.error);
    EXPECT_TRUE(refused.ranges.empty());
    server.putFile("upd/f", "x");
    const Observed noFolder = runThread(server.url(""), "upd", "f", dir.file("fehlt/f"));
    EXPECT_TRUE(noFolder.error);
    EXPECT_EQ(noFolder.ends, 1);
}

TEST_F(DownloadTest, KeptPendingFileAndSizeLimit) {
    server.putFile("upd/p", payload(9000));
    updater::DownloadJob job;
    job.address = server.url("/upd/p");
    job.localFile = dir.file("p");
    job.keepPending = true;
    auto outcome = updater::runDownload(job, {}, {});
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    ASSERT_TRUE(outcome.pending);
    EXPECT_FALSE(QFile::exists(dir.file("p")));
    EXPECT_EQ(readFile(outcome.pending->tempPath()), payload(9000));
    outcome.pending->replace(dir.file("p"));
    EXPECT_EQ(readFile(dir.file("p")), payload(9000));

    job.keepPending = false;
    job.localFile = dir.file("q");
    job.maxBytes = 4096;
    const auto tooBig = updater::runDownload(job, {}, {});
    EXPECT_FALSE(tooBig.ok);
    EXPECT_TRUE(tooBig.error.contains(QStringLiteral("größer")));
    EXPECT_FALSE(QFile::exists(dir.file("q")));
}

TEST_F(DownloadTest, FailedWriteNamesTheFileAndTheReasonAndLeavesNothing) {
    // A file-size limit fails the writes as a full medium does, in the middle of the body.
    if (!testsupport::FileSizeLimit::supported())
        GTEST_SKIP() << testsupport::FileSizeLimit::unsupportedReason().toStdString();
    server.putFile("upd/gross.bin", payload(3 << 20));
    updater::DownloadJob job;
    job.address = server.url("/upd/gross.bin");
    job.localFile = dir.file("gross.bin");
    for (const bool hash : {false, true}) {
        SCOPED_TRACE(hash ? "hashed" : "plain");
        job.hash = hash;
        updater::DownloadOutcome outcome;
        {
            const testsupport::FileSizeLimit limit(256 * 1024);
            outcome = updater::runDownload(job, {}, {});
        }
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.error.contains("gross.bin")) << outcome.error.toStdString();
        EXPECT_TRUE(outcome.error.contains(QStringLiteral("zu groß"))) << outcome.error.toStdString();
        EXPECT_FALSE(outcome.digest.has_value());
        EXPECT_TRUE(leftovers(dir.path()).isEmpty()) << leftovers(dir.path()).join(',').toStdString();
    }
}

} // namespace

namespace {

TEST_F(DownloadTest, AnnouncedLengthAboveTheLimitOrTheSignedSizeIsRefusedBeforeAnythingIsWritten) {
    updater::DownloadJob job;
    job.localFile = dir.file("p");
    struct Case {
        const char* path;
        qint64 maxBytes;
        std::optional<qint64> exact;
        const char* message;
    };
    for (const Case& c : {Case{"/cut/10/10737418240", 2LL << 30, std::nullopt, "größer als erlaubt"},
                          Case{"/cut/10/5000", -1, 4000, "signierte Größe von 4000"},
                          Case{"/nolength/5000", -1, 4000, "signierte Größe von 4000"},
                          Case{"/nolength/3000", -1, 4000, "signierte Größe von 4000"},
                          Case{"/cut/10/1125899906842624", -1, std::nullopt, "nicht genug Platz"}}) {
        SCOPED_TRACE(c.path);
        job.address = server.url(QString::fromLatin1(c.path));
        job.maxBytes = c.maxBytes;
        job.exactBytes = c.exact;
        const auto outcome = updater::runDownload(job, {}, {});
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.error.contains(QString::fromUtf8(c.message))) << outcome.error.toStdString();
        EXPECT_TRUE(leftovers(dir.path()).isEmpty()) << leftovers(dir.path()).join(',').toStdString();
    }
    // The signed size exactly: accepted.
    job.address = server.url(QStringLiteral("/nolength/4000"));
    job.exactBytes = 4000;
    job.maxBytes = -1;
    EXPECT_TRUE(updater::runDownload(job, {}, {}).ok);
}

TEST_F(DownloadTest, NewFilesGetTheirModeWhateverTheUmaskAndPlainHttpNeedsPermission) {
    server.putFile("upd/p", payload(100));
    updater::DownloadJob job;
    job.address = server.url(QStringLiteral("/upd/p"));
    job.localFile = dir.file("p");
    job.fileMode = 0700;
#ifdef Q_OS_WIN
    // No mode bits on Windows: a umask that takes the write right would make the C runtime
    // create a read-only file, which the teacher could not delete. The file is the user's
    // alone while it is written, then carries the folder's access list.
    const int before = ::_umask(_S_IWRITE);
#else
    const mode_t before = ::umask(0);
#endif
    const auto outcome = updater::runDownload(job, {}, {});
#ifdef Q_OS_WIN
    ::_umask(before);
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_TRUE(QFileInfo(dir.file("p")).isWritable());
    EXPECT_EQ(readFile(dir.file("p")), payload(100));
#else
    ::umask(before);
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_EQ(QFileInfo(dir.file("p")).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                          QFileDevice::WriteUser | QFileDevice::ExeUser);
#endif

    job.httpsOnly = true;
    job.localFile = dir.file("q");
    const auto refused = updater::runDownload(job, {}, {});
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.contains("Unverschluesselt=Wahr")) << refused.error.toStdString();
    EXPECT_FALSE(QFile::exists(dir.file("q")));
    EXPECT_TRUE(server.requestLog().filter("/upd/p").size() == 1); // nothing was sent
}

} // namespace
