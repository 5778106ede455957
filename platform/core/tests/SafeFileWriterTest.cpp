#include "platform/core/SafeFileWriter.h"
#include "platform/core/Error.h"
#include "platform/core/ReadOnlyTargetPolicy.h"
#include "testsupport/FileSystemLimits.h"
#include "testsupport/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using platform::Error;
using platform::SafeFileWriter;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
}

#ifndef Q_OS_WIN
unsigned modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

void setMode(const QString& path, unsigned mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}
#endif

// Takes the write permission away: the mode bits on POSIX, the read-only attribute on Windows.
void makeReadOnly(const QString& path) {
#ifdef Q_OS_WIN
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup |
                                                QFile::ReadOther));
#else
    setMode(path, 0444);
#endif
}

bool isReadOnly(const QString& path) {
#ifdef Q_OS_WIN
    return !(QFile::permissions(path) & QFile::WriteOwner);
#else
    return modeOf(path) == 0444u;
#endif
}

#ifndef Q_OS_WIN
void makeLink(const QString& linkTarget, const QString& link) {
    ASSERT_EQ(::symlink(QFile::encodeName(linkTarget).constData(), QFile::encodeName(link).constData()), 0);
}

// Sets the umask for the time of a test case and puts the old one back.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};
#endif

// Installs a read-only policy for one test and restores the previous one.
class ScopedPolicy {
public:
    explicit ScopedPolicy(platform::ReadOnlyTargetPolicy policy)
        : m_old(platform::setReadOnlyTargetPolicy(std::move(policy))) {}
    ~ScopedPolicy() { platform::setReadOnlyTargetPolicy(std::move(m_old)); }

private:
    platform::ReadOnlyTargetPolicy m_old;
};

// Writing `size` bytes over a target that holds "old" fails: the message names the target and
// gives `reason`, never the temporary file; the old file and nothing else is left.
void expectWriteFailsAndKeepsTheOldFile(const QString& folder, const QString& target, qint64 size,
                                        const QString& reason) {
    platform::writeFileSafely(target, "old");
    try {
        SafeFileWriter w(target);
        const QByteArray block(64 * 1024, 'x');
        for (qint64 written = 0; written < size; written += block.size())
            w.write(block);
        w.commit();
        FAIL() << "wrote " << size << " bytes";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("\"" + QDir::toNativeSeparators(target) + "\""))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(reason)) << e.message().toStdString();
        EXPECT_FALSE(e.fullText().contains(".tmp-")) << e.fullText().toStdString();
    }
    EXPECT_EQ(readAll(target), "old");
    EXPECT_EQ(entries(folder), QStringList{QFileInfo(target).fileName()});
}

} // namespace

TEST(SafeFileWriter, ReplacesTargetOnlyOnCommit) {
    testsupport::TempDir dir;
    const QString target = dir.file("a.txt");
    platform::writeFileSafely(target, "old");
    {
        SafeFileWriter w(target);
        w.write("new content");
        EXPECT_EQ(readAll(target), "old");
        w.commit();
    }
    EXPECT_EQ(readAll(target), "new content");
    EXPECT_EQ(entries(dir.path()), QStringList{"a.txt"});
}

TEST(SafeFileWriter, WithoutCommitOldFileStaysAndNoTempRemains) {
    testsupport::TempDir dir;
    const QString target = dir.file("a.txt");
    platform::writeFileSafely(target, "old");
    {
        SafeFileWriter w(target);
        w.write("half");
    }
    EXPECT_EQ(readAll(target), "old");
    EXPECT_EQ(entries(dir.path()), QStringList{"a.txt"});
}

TEST(SafeFileWriter, NewFileFollowsTheUmaskAndAReplacedFileKeepsItsMode) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows files have no POSIX mode bits, umask or owner; the read-only attribute is "
                    "tested by WriteProtectedTargetIsReplacedOnlyWhenThePolicyAllows";
#else
    testsupport::TempDir dir;
    const struct {
        mode_t umask;
        unsigned mode;
    } fresh[] = {{022, 0644}, {027, 0640}, {077, 0600}};
    for (const auto& c : fresh) {
        ScopedUmask mask(c.umask);
        const QString target = dir.file(QStringLiteral("neu-%1.txt").arg(c.umask, 0, 8));
        platform::writeFileSafely(target, "x");
        EXPECT_EQ(modeOf(target), c.mode) << "umask " << std::oct << c.umask;
    }
    // A umask that takes the owner's write bit still lets a library open the temporary file.
    {
        ScopedUmask mask(0277);
        const QString target = dir.file("lib-neu.txt");
        SafeFileWriter w(target);
        QFile f(w.tempPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << f.errorString().toStdString();
        f.write("from library");
        f.close();
        w.commit();
        EXPECT_EQ(readAll(target), "from library");
        EXPECT_EQ(modeOf(target), 0400u);
    }

    ScopedUmask mask(022);
    for (unsigned mode : {0600u, 0640u, 0660u, 0755u}) {
        const QString target = dir.file(QStringLiteral("alt-%1.txt").arg(mode, 0, 8));
        platform::writeFileSafely(target, "old");
        setMode(target, mode);
        SafeFileWriter w(target);
        w.write("new");
        // While it is written, the new content is no more widely readable than the old one.
        EXPECT_EQ(modeOf(w.tempPath()) & ~mode & 0777, 0u) << std::oct << mode;
        w.commit();
        EXPECT_EQ(readAll(target), "new");
        EXPECT_EQ(modeOf(target), mode) << std::oct << mode;
    }

    // Run by root (as in CI), a file of another user stays that user's, with its group.
    if (::geteuid() == 0) {
        const QString target = dir.file("fremd.txt");
        platform::writeFileSafely(target, "old");
        ASSERT_EQ(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
        setMode(target, 0640);
        platform::writeFileSafely(target, "new");
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
#endif
}

TEST(SafeFileWriter, WriteProtectedTargetIsReplacedOnlyWhenThePolicyAllows) {
    testsupport::TempDir dir;
    const QString target = dir.file("schutz.txt");
    platform::writeFileSafely(target, "old");
    makeReadOnly(target);
    QStringList asked;
    bool answer = false;
    auto tryWrite = [&] {
        try {
            platform::writeFileSafely(target, "new");
            return QString();
        } catch (const Error& e) {
            return e.message();
        }
    };

    // Without a policy (the command line) the file is refused.
    const QString refused = tryWrite();
    EXPECT_TRUE(refused.contains("schreibgeschützt")) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QDir::toNativeSeparators(target))) << refused.toStdString();
    EXPECT_EQ(readAll(target), "old");

    ScopedPolicy policy([&](const QString& path) {
        asked << path;
        return answer;
    });
    EXPECT_TRUE(tryWrite().contains("schreibgeschützt"));
    EXPECT_EQ(readAll(target), "old");
    EXPECT_EQ(entries(dir.path()), QStringList{"schutz.txt"});

    answer = true;
    EXPECT_EQ(tryWrite(), QString());
    EXPECT_EQ(readAll(target), "new");
    EXPECT_TRUE(isReadOnly(target));
    EXPECT_EQ(asked, QStringList({target, target}));

    // A writable file is never asked about.
    platform::writeFileSafely(dir.file("frei.txt"), "x");
    platform::writeFileSafely(dir.file("frei.txt"), "y");
    EXPECT_EQ(asked.size(), 2);
}

TEST(SafeFileWriter, SymbolicLinkIsWrittenThroughAndStays) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "symbolic links need a privilege on Windows that a teacher's account does not have";
#else
    testsupport::TempDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("daten"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("links"));
    const QString real = dir.file("daten/liste.csv");
    platform::writeFileSafely(real, "old");
    setMode(real, 0600);
    makeLink(real, dir.file("links/absolut.csv"));
    makeLink("../daten/liste.csv", dir.file("links/relativ.csv"));
    makeLink("relativ.csv", dir.file("links/kette.csv"));
    makeLink("../daten/neu.csv", dir.file("links/haengend.csv"));

    const struct {
        const char* link;
        const char* file;
    } cases[] = {
        {"links/absolut.csv", "daten/liste.csv"},
        {"links/relativ.csv", "daten/liste.csv"},
        {"links/kette.csv", "daten/liste.csv"},
        // A dangling link: the file it names is created.
        {"links/haengend.csv", "daten/neu.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const QString link = dir.file(QLatin1String(c.link));
        const QByteArray content = QByteArray("über ") + c.link;
        SafeFileWriter w(link);
        EXPECT_EQ(w.file(), dir.file(QLatin1String(c.file)));
        // The temporary file lies beside the real file, so the rename stays on its file system.
        EXPECT_EQ(QFileInfo(w.tempPath()).absolutePath(), QFileInfo(w.file()).absolutePath());
        w.write(content);
        w.commit();
        EXPECT_TRUE(QFileInfo(link).isSymbolicLink());
        EXPECT_EQ(readAll(dir.file(QLatin1String(c.file))), content);
    }
    EXPECT_EQ(modeOf(real), 0600u);
    EXPECT_EQ(entries(dir.file("daten")), QStringList({"liste.csv", "neu.csv"}));
    EXPECT_EQ(entries(dir.file("links")).size(), 4);

    // A link to itself is refused with a message, and nothing is written.
    makeLink("schleife.csv", dir.file("links/schleife.csv"));
    try {
        platform::writeFileSafely(dir.file("links/schleife.csv"), "x");
        FAIL() << "wrote through a loop";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("Schleife")) << e.message().toStdString();
    }
    EXPECT_EQ(entries(dir.file("links")).size(), 5);
#endif
}

TEST(SafeFileWriter, FileSizeLimitReportsTheTargetAndTheReason) {
    if (!testsupport::FileSizeLimit::supported())
        GTEST_SKIP() << testsupport::FileSizeLimit::unsupportedReason().toStdString();
    testsupport::TempDir dir;
    // A file-size limit makes writes fail with EFBIG as a full medium fails with ENOSPC;
    // SIGXFSZ is ignored so that the write reports the error instead of ending the process.
    const testsupport::FileSizeLimit limit(256 * 1024);
    expectWriteFailsAndKeepsTheOldFile(dir.path(), dir.file("gross.csv"), 1 << 20, "zu groß");
}

TEST(SafeFileWriter, FullFileSystemReportsTheTargetAndTheReason) {
    testsupport::TempDir dir;
    const QString mountPoint = dir.file("klein");
    const testsupport::SmallFileSystem small(mountPoint, "128k");
    if (!small.mounted())
        GTEST_SKIP() << small.why().toStdString();
    expectWriteFailsAndKeepsTheOldFile(mountPoint, mountPoint + "/liste.csv", 1 << 20, "Kein Platz");
}

TEST(SafeFileWriter, RefusesTargetsThatAreNotRegularFiles) {
    testsupport::TempDir dir;
    QDir(dir.path()).mkdir("folder");
    QStringList targets = {dir.file("folder")};
#ifndef Q_OS_WIN
    // A device (Windows devices such as NUL are no files the writer could meet in a folder).
    targets << QStringLiteral("/dev/null");
#endif
    for (const QString& target : targets) {
        try {
            SafeFileWriter w(target);
            FAIL() << "accepted " << target.toStdString();
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains("keine gewöhnliche Datei")) << e.message().toStdString();
        }
    }
#ifndef Q_OS_WIN
    EXPECT_TRUE(QFileInfo(QStringLiteral("/dev/null")).exists());
#endif
}

TEST(SafeFileWriter, MissingFolderOrPathBelowAFileIsReportedWithReason) {
    testsupport::TempDir dir;
    platform::writeFileSafely(dir.file("plain"), "x");
    const struct {
        QString target;
        QString reason;
    } cases[] = {
        {dir.file("missing/a.txt"), "nicht gefunden"},
        {dir.file("plain/a.txt"), "kein Ordner"},
    };
    for (const auto& c : cases) {
        try {
            platform::writeFileSafely(c.target, "x");
            FAIL() << "wrote " << c.target.toStdString();
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(c.reason)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(c.target)));
        }
    }
}

TEST(SafeFileWriter, TempPathCanBeWrittenByALibrary) {
    testsupport::TempDir dir;
    const QString target = dir.file("lib.bin");
    SafeFileWriter w(target);
    {
        QFile f(w.tempPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("from library");
    }
    w.commit();
    EXPECT_EQ(readAll(target), "from library");
}

TEST(SafeFileWriter, FailedCommitKeepsTheOldFileAndReportsTheReason) {
    testsupport::TempDir dir;
    const QString target = dir.file("a.txt");
    platform::writeFileSafely(target, "old");
    SafeFileWriter w(target);
    w.write("new");
    // The temporary file vanishes before the rename (as on a removed or full medium).
    ASSERT_TRUE(QFile::remove(w.tempPath()));
    try {
        w.commit();
        FAIL() << "commit succeeded without its file";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("konnte nicht gespeichert werden")) << e.message().toStdString();
    }
    EXPECT_EQ(readAll(target), "old");
    EXPECT_EQ(entries(dir.path()), QStringList{"a.txt"});
}

TEST(SafeFileWriter, LeftoversOfKilledRunsOfThisWriterGoAndNothingElse) {
#ifdef Q_OS_WIN
    GTEST_SKIP()
        << "needs fork() for a process number that has ended and symlink(), which Windows does not have";
#else
    testsupport::TempDir dir;
    const QString target = dir.file("klasse.csv");
    QString host;
    {
        SafeFileWriter probe(target);
        const QString name = QFileInfo(probe.tempPath()).fileName();
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^\\.klasse\\.csv\\.tmp-([A-Za-z0-9]+)-%1-[0-9]{6}$")
                                   .arg(QCoreApplication::applicationPid()))
                .match(name);
        ASSERT_TRUE(m.hasMatch()) << name.toStdString();
        host = m.captured(1);
    }
    ASSERT_TRUE(entries(dir.path()).isEmpty());
    // A process that has ended: its number names no process any more.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const QString dead = QString::number(child);
    const QString alive = QString::number(::getppid());
    const auto leftover = [&](const QString& who, const QString& pid) {
        return QStringLiteral(".klasse.csv.tmp-%1-%2-004711").arg(who, pid);
    };
    const auto make = [&](const QString& name) {
        QFile f(dir.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1000, 'x'));
    };
    make(leftover(host, dead));                        // goes
    make(leftover(host, alive));                       // its writer still runs
    make(leftover(QStringLiteral("anderespc"), dead)); // another computer's, on a shared folder
    make(QStringLiteral(".andere.csv.tmp-%1-%2-004711").arg(host, dead)); // another file's
    make(QStringLiteral(".klasse.csv.tmp-123456"));                       // not of the writer's pattern
    make(QStringLiteral("klasse.csv.tmp-%1-%2-004711").arg(host, dead));  // not hidden: not the writer's
    make(QStringLiteral("wichtig.txt"));
    const QString link = leftover(host, QString::number(child + 100000));
    ASSERT_EQ(::symlink("wichtig.txt", QFile::encodeName(dir.file(link)).constData()), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(leftover(host, QString::number(child + 200000))));

    SafeFileWriter writer(target);
    writer.write(QByteArray("neu"));
    writer.commit();

    QStringList expected = {leftover(host, alive),
                            leftover(QStringLiteral("anderespc"), dead),
                            QStringLiteral(".andere.csv.tmp-%1-%2-004711").arg(host, dead),
                            QStringLiteral(".klasse.csv.tmp-123456"),
                            QStringLiteral("klasse.csv.tmp-%1-%2-004711").arg(host, dead),
                            QStringLiteral("wichtig.txt"),
                            link,
                            leftover(host, QString::number(child + 200000)),
                            QStringLiteral("klasse.csv")};
    QStringList found = entries(dir.path());
    expected.sort();
    found.sort();
    EXPECT_EQ(found, expected);
    EXPECT_EQ(readAll(dir.file("wichtig.txt")), QByteArray(1000, 'x'));
    EXPECT_EQ(readAll(target), "neu");
#endif
}
