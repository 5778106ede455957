// The path, file, folder, wait and drawing operations of delfunc, on real files.
#include "addon-base/delfunc.h"
#include "platform/codepage/Codepage.h"
#include "platform/core/Error.h"
#include "platform/data/ClientDataSet.h"
#include "testsupport/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>
#include <time.h>

using namespace tavik;
using testsupport::TempDir;

namespace {

void writeFile(const QString& path, const QByteArray& content = "x") {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

// Runs a test body with another current folder and restores the old one.
class CurrentFolder {
public:
    explicit CurrentFolder(const QString& dir) : m_old(QDir::currentPath()) { QDir::setCurrent(dir); }
    ~CurrentFolder() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

double threadCpuMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

} // namespace

// ---- setshortpath ------------------------------------------------------------------------

TEST(DelfuncSetshortpath, KeepsFirstAndLastTwoPartsWithEitherSeparator) {
    struct Case {
        QString path, shortened;
    };
    const Case cases[] = {
        {"C:\\a\\b\\c\\d", "C:\\...\\c\\d"},
        {"C:\\Schule\\Klassen\\3a\\Zeugnisse\\Meier.docx", "C:\\...\\Zeugnisse\\Meier.docx"},
        {"C:\\a\\b\\c", "C:\\...\\b\\c"}, // four parts
        {"C:\\a\\b", "C:\\a\\b"},         // three parts stay
        {"C:\\a", "C:\\a"},
        {"/home/lehrer/Dokumente/Tavikorellan/export.csv", "/.../Tavikorellan/export.csv"},
        {"/home/lehrer/a.csv", "/.../lehrer/a.csv"},
        {"/a/b", "/a/b"},
        {"a/b/c/d", "a/.../c/d"},
        // the double-backslash entry comes first and each of its characters separates
        {"\\\\server\\share\\dir\\f.txt", "\\\\...\\\\dir\\\\f.txt"},
        // "/" is found before "\", so a mixed path is counted at its slashes only
        {"C:/a\\b\\c\\d", "C:/a\\b\\c\\d"},
        {"export.csv", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(setshortpath(c.path), c.shortened) << c.path.toStdString();
}

// ---- ispathok, ispath ----------------------------------------------------------------------

TEST(DelfuncIspathok, ChecksPartLengthsAndExistenceWithEitherSeparator) {
    TempDir tmp;
    const QString t = tmp.path();
    ASSERT_TRUE(QDir(t).mkpath("sub/inner"));
    ASSERT_TRUE(QDir(t).mkpath("su"));
    ASSERT_TRUE(QDir(t).mkpath(QString(119, 'a')));
    ASSERT_TRUE(QDir(t).mkpath(QString(120, 'b')));
    writeFile(t + "/f.txt");
    QString backslashed = t;
    backslashed.replace('/', '\\');

    struct Case {
        QString path;
        bool ok;
    };
    const Case cases[] = {
        {"", false},
        {"   ", false},
        {t, true},
        {t + "/sub", true},
        {t + "/sub/", true},
        {t + "\\sub\\inner", true},
        {backslashed + "\\sub", true},
        {"  " + t + "/sub \t", true}, // trimmed
        {t + "/f.txt", true},         // files count as well
        {t + "/missing", false},
        {t + "/" + QString(119, 'a'), true},
        {t + "/" + QString(120, 'b'), false}, // exists, but the part is too long
        {"/", true},
        {"sub", false}, // relative: the first part must be shorter than 3 characters
        {"su", true},
        {"./sub/inner", true},
        {".\\sub", true},
        {"sub/inner", false},
    };
    CurrentFolder cwd(t);
    for (const Case& c : cases)
        EXPECT_EQ(ispathok(c.path), c.ok) << c.path.toStdString();
}

TEST(DelfuncIspath, IsTrueForFoldersOnlyAndLeavesTheCurrentFolderAlone) {
    TempDir tmp;
    const QString t = tmp.path();
    ASSERT_TRUE(QDir(t).mkpath("sub/inner"));
    writeFile(t + "/f.txt");
    const QString before = QDir::currentPath();

    struct Case {
        QString path;
        bool folder;
    };
    const Case cases[] = {
        {t, true},
        {t + "/sub/inner", true},
        {t + "\\sub\\inner", true},
        {t + "/f.txt", false},
        {t + "/nix", false},
        {"", false},
        {"  ", false},
        {"/", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ispath(c.path), c.folder) << c.path.toStdString();
    EXPECT_EQ(QDir::currentPath(), before);
}

// ---- createdirectory -----------------------------------------------------------------------

TEST(DelfuncCreatedirectory, CreatesMissingParentsAndAcceptsExistingFolders) {
    TempDir tmp;
    const QString t = tmp.path();
    const QString tb = QString(t).replace('/', '\\');
    struct Case {
        QString newdir, created;
    };
    const Case cases[] = {
        {t + "/one", "one"},
        {t + "/a/b/c", "a/b/c"},
        {t + "/trailing/", "trailing"},
        {t + "\\back\\slash", "back/slash"},
        {tb + "\\all\\back\\", "all/back"},
        {t + "/mixed\\x/y", "mixed/x/y"},
        {t + "/one", "one"}, // exists already: success
        {t, ""},
        {t + "/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newdir.toStdString());
        EXPECT_NO_THROW(createdirectory(c.newdir));
        EXPECT_TRUE(QFileInfo(t + "/" + c.created).isDir());
    }
    EXPECT_FALSE(QFileInfo::exists(t + "/trailing/trailing"));
}

TEST(DelfuncCreatedirectory, LeavesRootsAlone) {
    TempDir tmp;
    CurrentFolder cwd(tmp.path());
    for (const QString& root : {QString("/"), QString("\\"), QString("C:"), QString("C:\\"), QString("c:/"),
                                QString(), QString("//")}) {
        EXPECT_NO_THROW(createdirectory(root)) << root.toStdString();
    }
    EXPECT_TRUE(QDir(tmp.path()).isEmpty());
}

TEST(DelfuncCreatedirectory, ReportsAFolderThatCannotBeCreated) {
    TempDir tmp;
    const QString file = tmp.file("klasse.txt");
    writeFile(file);
    struct Case {
        QString newdir, reportedPath;
    };
    const Case cases[] = {
        {file, file},          // a file of that name exists
        {file + "/sub", file}, // below a regular file: the parent cannot be made
        {file + "/sub/deeper/", file},
        {file + "\\sub", file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newdir.toStdString());
        try {
            createdirectory(c.newdir);
            ADD_FAILURE() << "no error raised";
        } catch (const platform::Error& e) {
            EXPECT_TRUE(e.message().contains(c.reportedPath)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("Datei")) << e.message().toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo(file).isFile());
}

TEST(DelfuncCreatedirectory, EndsWhenTheParentExistsButTheFolderCannotBeMade) {
    TempDir tmp;
    const QString tooLong = tmp.path() + "/" + QString(300, 'x');
    try {
        createdirectory(tooLong);
        ADD_FAILURE() << "no error raised";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(tooLong));
        EXPECT_TRUE(e.message().contains(platform::systemErrorText(ENAMETOOLONG)))
            << e.fullText().toStdString();
    }
    EXPECT_TRUE(QDir(tmp.path()).isEmpty());
}

TEST(DelfuncCreatedirectory, AnsiAndWideKindsCreateTheSameFolders) {
    TempDir tmp;
    const QString ansiDir = tmp.path() + "/Ärger/Zeugnisse";
    createdirectory(platform::codepage::toAnsi(ansiDir));
    EXPECT_TRUE(QFileInfo(ansiDir).isDir());
    const QString wideDir = tmp.path() + "/Łukasz\\Şükrü";
    createdirectory(wideDir.toStdU16String());
    EXPECT_TRUE(QFileInfo(tmp.path() + "/Łukasz/Şükrü").isDir());
}

// ---- getfiledate, setfiledate --------------------------------------------------------------

TEST(DelfuncFiledate, SetsAndReadsTheLastWriteTime) {
    TempDir tmp;
    const QString file = tmp.file("noten.csv");
    writeFile(file);
    const QDateTime when(QDate(2020, 1, 2), QTime(3, 4, 5));
    EXPECT_TRUE(setfiledate(file, when));
    EXPECT_EQ(getfiledate(file), when);
    EXPECT_EQ(QFileInfo(file).lastModified(), when);

    const QString missing = tmp.file("fehlt.csv");
    EXPECT_FALSE(getfiledate(missing).isValid());
    EXPECT_FALSE(setfiledate(missing, when));
    EXPECT_FALSE(QFileInfo::exists(missing)) << "setfiledate must not create the file";
    EXPECT_FALSE(getfiledate(tmp.path()).isValid()) << "a folder is not a file";
    EXPECT_FALSE(setfiledate(file, QDateTime()));
    EXPECT_EQ(getfiledate(file), when);
}

// ---- GetSpecialFolder ----------------------------------------------------------------------

QString standardFolder(QStandardPaths::StandardLocation location) {
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(location));
}

// The roaming application data: the shell's folder on Windows (the system also names it in
// APPDATA), the XDG data home elsewhere.
QString roamingAppData() {
#ifdef Q_OS_WIN
    return qEnvironmentVariable("APPDATA");
#else
    return standardFolder(QStandardPaths::GenericDataLocation);
#endif
}

TEST(DelfuncGetSpecialFolder, MapsFolderNumbersToTheStandardFolders) {
    struct Case {
        int number;
        QString folder;
    };
    const QString documents = standardFolder(QStandardPaths::DocumentsLocation);
    const Case cases[] = {
        {CSIDL_PERSONAL, documents},
        {CSIDL_APPDATA, roamingAppData()},
#ifdef Q_OS_WIN
        // The known folders of Windows, as the system names them in the environment too.
        {CSIDL_LOCAL_APPDATA, qEnvironmentVariable("LOCALAPPDATA")},
        {CSIDL_COMMON_APPDATA, qEnvironmentVariable("ProgramData")},
#else
        {CSIDL_LOCAL_APPDATA, standardFolder(QStandardPaths::GenericDataLocation)},
#endif
        {KNOWNFOLDER_DOWNLOADS, standardFolder(QStandardPaths::DownloadLocation)},
        {CSIDL_DESKTOPDIRECTORY, standardFolder(QStandardPaths::DesktopLocation)},
        {CSIDL_PERSONAL | 0x8000, documents}, // the create flag changes nothing
    };
    for (const Case& c : cases) {
        const QString folder = GetSpecialFolder(c.number);
        EXPECT_FALSE(c.folder.isEmpty()) << c.number;
        EXPECT_EQ(folder, c.folder) << c.number;
        EXPECT_FALSE(folder.endsWith('/') || folder.endsWith('\\')) << c.number;
    }
#ifdef Q_OS_WIN
    EXPECT_NE(GetSpecialFolder(CSIDL_APPDATA), GetSpecialFolder(CSIDL_LOCAL_APPDATA))
        << "roaming and local application data are two folders on Windows";
#endif
    EXPECT_FALSE(GetSpecialFolder(CSIDL_COMMON_APPDATA).isEmpty());
    EXPECT_NE(GetSpecialFolder(CSIDL_COMMON_APPDATA), GetSpecialFolder(CSIDL_APPDATA));
    EXPECT_EQ(GetSpecialFolder(999), QString());
    EXPECT_EQ(GetSpecialFolder(-1), QString());
}

TEST(DelfuncGetSpecialFolder, OverrideReplacesTheFolderUntilCleared) {
    const QString real = GetSpecialFolder(CSIDL_PERSONAL);
    setspecialfolderoverride(CSIDL_PERSONAL, "/tmp/Über/Dokumente/");
    // (in the system's separators)
    EXPECT_EQ(GetSpecialFolder(CSIDL_PERSONAL), QDir::toNativeSeparators("/tmp/Über/Dokumente"));
    EXPECT_EQ(AnsiGetSpecialFolder(CSIDL_PERSONAL),
              QDir::toNativeSeparators("/tmp/\u00DCber/Dokumente").toLatin1());
    EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA), roamingAppData());
    setspecialfolderoverride(CSIDL_PERSONAL, "C:\\Users\\Jürgen\\Documents\\");
    EXPECT_EQ(GetSpecialFolder(CSIDL_PERSONAL), "C:\\Users\\Jürgen\\Documents");
    EXPECT_EQ(AnsiGetSpecialFolder(CSIDL_PERSONAL), "C:\\Users\\J\xFC"
                                                    "rgen\\Documents");
    setspecialfolderoverride(CSIDL_PERSONAL, QString());
    EXPECT_EQ(GetSpecialFolder(CSIDL_PERSONAL), real);
}

// ---- windowswait ---------------------------------------------------------------------------

TEST(DelfuncWindowswait, RunsEventsWhileWaitingWithoutSpinning) {
    int timerRuns = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&timerRuns] { ++timerRuns; });
    timer.start(10);
    QElapsedTimer elapsed;
    elapsed.start();
    const double cpuBefore = threadCpuMilliseconds();
    windowswait(200);
    const double cpuUsed = threadCpuMilliseconds() - cpuBefore;
    EXPECT_GE(elapsed.elapsed(), 200);
    EXPECT_GE(timerRuns, 3) << "timers must fire during the wait";
    // A spinning loop would use about the whole 200 ms of CPU time.
    EXPECT_LT(cpuUsed, 100.0);
}

TEST(DelfuncWindowswait, ZeroReturnsAfterPendingEvents) {
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    windowswait(0);
    EXPECT_TRUE(ran);
}

// ---- centertext ----------------------------------------------------------------------------

TEST(DelfuncCentertext, OriginDividesTowardZero) {
    struct Case {
        QRect rect;
        QSize text;
        QPoint origin;
    };
    const Case cases[] = {
        {QRect(0, 0, 100, 50), QSize(20, 10), QPoint(40, 20)},
        {QRect(10, 10, 5, 5), QSize(10, 10), QPoint(7, 7)},
        {QRect(0, 0, 101, 51), QSize(20, 10), QPoint(40, 20)},
        {QRect(-10, -10, 5, 5), QSize(20, 20), QPoint(-17, -17)}, // -35 / 2 toward zero
        {QRect(0, 0, 10, 10), QSize(30, 30), QPoint(-10, -10)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(centeredorigin(c.rect, c.text), c.origin);
}

TEST(DelfuncCentertext, DrawsTheTextAroundTheMiddleOfTheRectangle) {
    QImage image(300, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(20);
    painter.setFont(font);
    const QRect rect(20, 10, 260, 60);
    const QByteArray text("Zeugnis f\xFCr");
    centertext(painter, rect, text);
    const QFontMetrics metrics = painter.fontMetrics();
    painter.end();

    int minX = INT_MAX, maxX = -1, minY = INT_MAX, maxY = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    ASSERT_GE(maxX, 0) << "nothing was drawn";
    const QPoint origin = centeredorigin(
        rect, QSize(metrics.horizontalAdvance(QStringLiteral("Zeugnis für")), metrics.height()));
    EXPECT_NEAR((minX + maxX) / 2.0, 150.0, 4.0);
    EXPECT_GE(minY, origin.y());
    EXPECT_LE(maxY, origin.y() + metrics.height());
    EXPECT_GE(minX, origin.x());
}

// ---- isfieldindataset ----------------------------------------------------------------------

TEST(DelfuncIsfieldindataset, ComparesFieldDefinitionNamesIgnoringAsciiCase) {
    platform::data::ClientDataSet data;
    data.addFieldDef("Name", platform::data::FieldType::String, 40);
    data.addFieldDef("Vorname", platform::data::FieldType::String, 40);
    data.addFieldDef("Größe", platform::data::FieldType::Float);
    data.createDataSet();
    struct Case {
        QString name;
        bool found;
    };
    const Case cases[] = {
        {"Name", true},   {"NAME", true}, {"vorname", true}, {"Größe", true},
        {"GRÖßE", false}, // only ASCII letters are compared without case
        {"GRößE", true},  {"Nam", false}, {"", false},       {"Name ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isfieldindataset(c.name, data), c.found) << c.name.toStdString();
}
