#include "addon-base/delfunc.h"

#include "platform/codepage/Codepage.h"
#include "platform/core/Error.h"
#include "platform/data/DataSet.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QPainter>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <sys/stat.h>
#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// (after windows.h)
#include <knownfolders.h>
#include <shlobj.h>
#else
#include <unistd.h>
#endif

namespace tavik {

namespace {

// ---- Uniform access to the three string kinds, so that every rule is written once. -------

qsizetype len(const QString& s) {
    return s.size();
}
qsizetype len(const QByteArray& s) {
    return s.size();
}
qsizetype len(const std::u16string& s) {
    return qsizetype(s.size());
}

unsigned unit(const QString& s, qsizetype i) {
    return s.at(i).unicode();
}
unsigned unit(const QByteArray& s, qsizetype i) {
    return static_cast<unsigned char>(s.at(i));
}
unsigned unit(const std::u16string& s, qsizetype i) {
    return s[size_t(i)];
}

// `n` characters from `pos` (0-based), or the rest with n < 0.
QString part(const QString& s, qsizetype pos, qsizetype n = -1) {
    return s.mid(pos, n);
}
QByteArray part(const QByteArray& s, qsizetype pos, qsizetype n = -1) {
    return s.mid(pos, n);
}
std::u16string part(const std::u16string& s, qsizetype pos, qsizetype n = -1) {
    if (pos >= len(s))
        return {};
    return s.substr(size_t(pos), n < 0 ? std::u16string::npos : size_t(n));
}

// Position of `what` (not empty) from `from` on, -1 if there is none.
qsizetype indexIn(const QString& s, const QString& what, qsizetype from) {
    return s.indexOf(what, from);
}
qsizetype indexIn(const QByteArray& s, const QByteArray& what, qsizetype from) {
    return s.indexOf(what, from);
}
qsizetype indexIn(const std::u16string& s, const std::u16string& what, qsizetype from) {
    const size_t p = s.find(what, size_t(from));
    return p == std::u16string::npos ? -1 : qsizetype(p);
}

void append(QString& s, unsigned u) {
    s.append(QChar(char16_t(u)));
}
void append(QByteArray& s, unsigned u) {
    s.append(char(u));
}
void append(std::u16string& s, unsigned u) {
    s.push_back(char16_t(u));
}

bool isWhitespace(unsigned u) {
    return u <= 32;
}

unsigned asciiUpper(unsigned u) {
    return (u >= 'a' && u <= 'z') ? u - ('a' - 'A') : u;
}

template <class S> bool isBlank(const S& s) {
    for (qsizetype i = 0; i < len(s); ++i) {
        if (!isWhitespace(unit(s, i)))
            return false;
    }
    return true;
}

template <class S> S trimRight(const S& s) {
    qsizetype n = len(s);
    while (n > 0 && isWhitespace(unit(s, n - 1)))
        --n;
    return part(s, 0, n);
}

template <class S> S trimLeft(const S& s) {
    qsizetype start = 0;
    while (start < len(s) && isWhitespace(unit(s, start)))
        ++start;
    return part(s, start);
}

template <class S> S trimBoth(const S& s) {
    return trimLeft(trimRight(s));
}

// ---- Fields --------------------------------------------------------------------------------

// Every character of `separators` cuts on its own.
bool isSeparator(const QString& separators, QChar c) {
    return separators.contains(c);
}

int countFields(const QString& inp, const QString& zeichen) {
    if (isBlank(inp))
        return 0;
    int count = 1;
    for (QChar c : inp) {
        if (isSeparator(zeichen, c))
            ++count;
    }
    return count;
}

QString fieldAt(const QString& inp, const QString& zeichen, int nummer) {
    if (isBlank(inp) || nummer < 1)
        return {};
    int field = 1;
    qsizetype start = 0;
    for (qsizetype i = 0; i < inp.size(); ++i) {
        if (isSeparator(zeichen, inp.at(i))) {
            if (field == nummer)
                return inp.mid(start, i - start);
            ++field;
            start = i + 1;
        }
    }
    return field == nummer ? inp.mid(start) : QString();
}

// The sequential rule of the 8-bit and wide kinds: occurrences of the whole `zeichen`,
// each search resuming one character after the previous occurrence's start.
template <class S> int countSequential(const S& inp, const S& zeichen) {
    if (isBlank(inp))
        return 0;
    if (len(zeichen) == 0)
        return 1;
    int count = 1;
    qsizetype from = 0;
    for (qsizetype p; (p = indexIn(inp, zeichen, from)) >= 0; from = p + 1)
        ++count;
    return count;
}

template <class S> S parseSequential(const S& inp, const S& zeichen, int nummer) {
    if (isBlank(inp))
        return {};
    qsizetype start = 0;
    for (int field = 1;; ++field) {
        const qsizetype p = len(zeichen) == 0 ? -1 : indexIn(inp, zeichen, start);
        if (p < 0)
            return part(inp, start); // no occurrence left: the last field
        if (field == nummer)
            return part(inp, start, p - start);
        start = p + 1;
    }
}

// ---- Simple operations ---------------------------------------------------------------------

template <class S> S leftOf(const S& s, int size) {
    return part(s, 0, std::max(size, 0));
}

template <class S> S rightOf(const S& s, int size) {
    const qsizetype n = std::min<qsizetype>(std::max(size, 0), len(s));
    return part(s, len(s) - n);
}

template <class S> S midOf(const S& s, int from, int size) {
    const qsizetype start = std::max(from, 1) - 1;
    if (start >= len(s))
        return {};
    return part(s, start, std::max(size, 0));
}

template <class S> bool sameText(const S& a, const S& b, bool sensitive) {
    if (len(a) != len(b))
        return false;
    for (qsizetype i = 0; i < len(a); ++i) {
        const unsigned x = unit(a, i);
        const unsigned y = unit(b, i);
        if (sensitive ? x != y : asciiUpper(x) != asciiUpper(y))
            return false;
    }
    return true;
}

template <class S, class L> int caseIndex(const S& value, const L& args, bool sensitive) {
    for (qsizetype i = qsizetype(args.size()) - 1; i >= 0; --i) {
        if (sameText(value, args[i], sensitive))
            return int(i);
    }
    return -1;
}

template <class S> bool contains(const S& what, const S& astring) {
    return len(what) > 0 && indexIn(astring, what, 0) >= 0;
}

bool isNumberChar(unsigned u) {
    return (u >= '0' && u <= '9') || u == ',' || u == '.';
}

template <class S> S numbersOf(const S& input) {
    S out;
    bool inRun = false;
    for (qsizetype i = 0; i < len(input); ++i) {
        const unsigned u = unit(input, i);
        if (isNumberChar(u)) {
            append(out, u);
            inRun = true;
        } else if (inRun) {
            append(out, ';');
            inRun = false;
        }
    }
    if (len(out) > 0 && unit(out, len(out) - 1) == ';')
        out = part(out, 0, len(out) - 1);
    return trimBoth(out);
}

// ---- Findword ------------------------------------------------------------------------------

bool isWordDelimiter(char16_t c) {
    return c == 10 || c == 13 || c == ' ' || c == ',' || c == ':' || c == '=';
}

// Both texts are upper-cased already.
int findWordUpper(const std::u16string& text, const std::u16string& word, bool wholeWordsOnly) {
    const size_t p = word.empty() ? std::u16string::npos : text.find(word);
    if (!wholeWordsOnly)
        return p == std::u16string::npos ? 0 : int(p + 1);
    if (p == std::u16string::npos)
        return -1;
    const size_t end = p + word.size();
    if (end == text.size() || isWordDelimiter(text[end]))
        return int(p + 1);
    return -1;
}

std::u16string asciiUpperCased(const QString& s) {
    std::u16string out;
    out.reserve(size_t(s.size()));
    for (QChar c : s)
        out.push_back(char16_t(asciiUpper(c.unicode())));
    return out;
}

// Upper-casing by the Unicode rules, one code unit for one: "ä" becomes "Ä", "ß" stays, so
// positions stay those of the original text.
std::u16string unicodeUpperCased(const std::u16string& s) {
    std::u16string out;
    out.reserve(s.size());
    for (char16_t c : s) {
        const char32_t upper = QChar::toUpper(char32_t(c));
        out.push_back(upper <= 0xFFFF ? char16_t(upper) : c);
    }
    return out;
}

// ---- Paths ---------------------------------------------------------------------------------

bool isPathSeparator(QChar c) {
    return c == u'\\' || c == u'/';
}

// The path as the file system is asked for it: on Linux a "\" is a separator too.
QString diskPath(const QString& path) {
#ifdef Q_OS_WIN
    return path;
#else
    QString p = path;
    p.replace(u'\\', u'/');
    return p;
#endif
}

// "/", "\", "C:", "C:\", "C:/": nothing to create.
bool isDriveRoot(const QString& dir) {
    if (dir.isEmpty())
        return true;
    if (dir.size() > 3)
        return false;
    if (std::all_of(dir.begin(), dir.end(), isPathSeparator))
        return true;
    return dir.at(0).isLetter() && dir.size() >= 2 && dir.at(1) == u':' &&
           (dir.size() == 2 || isPathSeparator(dir.at(2)));
}

bool isExistingFolder(const QString& path) {
    return QFileInfo(path).isDir();
}

#ifdef Q_OS_WIN
// The errno value of a Windows error of CreateDirectory. The C runtime's own mapping turns a
// name that is too long into "not found", which would send the user looking for a parent folder
// that exists.
int errnoOfWindowsError(DWORD error) {
    switch (error) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    default:
        return EINVAL;
    }
}
#endif

// mkdir with the reason of a failure in errno.
bool makeOneFolder(const QString& path) {
#ifdef Q_OS_WIN
    if (CreateDirectoryW(reinterpret_cast<const wchar_t*>(path.utf16()), nullptr))
        return true;
    errno = errnoOfWindowsError(GetLastError());
    // A path beyond what Windows accepts for a folder (a part over 255 characters, the whole
    // over 248 without the "\\?\" prefix) is often reported as a path that was not found.
    if (errno == ENOENT && !path.startsWith(QStringLiteral("\\\\?\\"))) {
        qsizetype longestPart = 0;
        for (const QStringView part : QStringView(path).split(u'/'))
            for (const QStringView name : part.split(u'\\'))
                longestPart = std::max(longestPart, name.size());
        if (longestPart > 255 || path.size() >= MAX_PATH - 12)
            errno = ENAMETOOLONG;
    }
    return false;
#else
    return ::mkdir(QFile::encodeName(path).constData(), 0777) == 0;
#endif
}

[[noreturn]] void cannotCreate(const QString& path, const QString& reason, int errnum) {
    throw platform::Error(
        QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden: %2.").arg(path, reason),
        QStringLiteral("mkdir: errno %1").arg(errnum));
}

// Creates `dir` (no trailing separator), creating missing parents first when the first try
// fails. Every recursion works on a strictly shorter path, so it always ends.
void createFolder(const QString& dir) {
    if (makeOneFolder(dir))
        return;
    int err = errno;
    if (err == EEXIST) {
        if (isExistingFolder(dir))
            return;
        cannotCreate(dir, QStringLiteral("Eine Datei dieses Namens existiert bereits"), err);
    }
    const qsizetype lastSeparator = std::max(dir.lastIndexOf(u'/'), dir.lastIndexOf(u'\\'));
    if (lastSeparator >= 0) {
        createdirectory(dir.left(lastSeparator + 1));
        if (makeOneFolder(dir))
            return;
        err = errno;
        if (err == EEXIST && isExistingFolder(dir))
            return;
    }
    cannotCreate(dir, platform::systemErrorText(err), err);
}

// ---- Special folders -----------------------------------------------------------------------

struct FolderOverrides {
    QMutex mutex;
    QHash<int, QString> paths;
};

FolderOverrides& folderOverrides() {
    static FolderOverrides overrides;
    return overrides;
}

// The flag bits of a shell folder number (create, don't verify, ...) do not change the folder.
int folderNumber(int aFolder) {
    return aFolder & ~0xFF00;
}

#ifdef Q_OS_WIN
// The shell's own folders: the CSIDL number as SHGetFolderPath knows it (at most MAX_PATH
// characters), the known "Downloads" folder, which has no number, through its folder id.
QString lookUpSpecialFolder(int number) {
    if (number == KNOWNFOLDER_DOWNLOADS) {
        PWSTR path = nullptr;
        QString folder;
        if (SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_DONT_VERIFY, nullptr, &path) == S_OK)
            folder = QString::fromWCharArray(path);
        CoTaskMemFree(path);
        return folder;
    }
    if (number < 0 || number > 0xFF)
        return {};
    wchar_t path[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, number, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
        return {};
    return QString::fromWCharArray(path);
}
#else
QString commonDataFolder() {
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        if (dir != home)
            return dir;
    }
    return {};
}

QString lookUpSpecialFolder(int number) {
    switch (number) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    case CSIDL_PERSONAL:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case CSIDL_MYMUSIC:
        return QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    case CSIDL_MYVIDEO:
        return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    case CSIDL_MYPICTURES:
        return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    case CSIDL_COMMON_APPDATA:
        return commonDataFolder();
    case KNOWNFOLDER_DOWNLOADS:
        return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    default:
        return {};
    }
}
#endif

QString withoutTrailingSeparator(QString path) {
    while (path.size() > 1 && isPathSeparator(path.back()) && !isDriveRoot(path))
        path.chop(1);
    return path;
}

} // namespace

// ---- Fields --------------------------------------------------------------------------------

QString parsestr(const QString& inp, const QString& zeichen, int nummer) {
    return fieldAt(inp, zeichen, nummer);
}
QByteArray parsestr(const QByteArray& inp, const QByteArray& zeichen, int nummer) {
    return parseSequential(inp, zeichen, nummer);
}
std::u16string parsestr(const std::u16string& inp, const std::u16string& zeichen, int nummer) {
    return parseSequential(inp, zeichen, nummer);
}

int countstr(const QString& inp, const QString& zeichen) {
    return countFields(inp, zeichen);
}
int countstr(const QByteArray& inp, const QByteArray& zeichen) {
    return countSequential(inp, zeichen);
}
int countstr(const std::u16string& inp, const std::u16string& zeichen) {
    return countSequential(inp, zeichen);
}

// ---- Simple text operations ----------------------------------------------------------------

bool empty(const QString& inp) {
    return isBlank(inp);
}
bool empty(const QByteArray& inp) {
    return isBlank(inp);
}
bool empty(const std::u16string& inp) {
    return isBlank(inp);
}

QString LeftStr(const QString& Str, int Size) {
    return leftOf(Str, Size);
}
QByteArray LeftStr(const QByteArray& Str, int Size) {
    return leftOf(Str, Size);
}
std::u16string LeftStr(const std::u16string& Str, int Size) {
    return leftOf(Str, Size);
}
QString RightStr(const QString& Str, int Size) {
    return rightOf(Str, Size);
}
QByteArray RightStr(const QByteArray& Str, int Size) {
    return rightOf(Str, Size);
}
std::u16string RightStr(const std::u16string& Str, int Size) {
    return rightOf(Str, Size);
}
QString LXMidStr(const QString& Str, int From, int Size) {
    return midOf(Str, From, Size);
}
QByteArray LXMidStr(const QByteArray& Str, int From, int Size) {
    return midOf(Str, From, Size);
}
std::u16string LXMidStr(const std::u16string& Str, int From, int Size) {
    return midOf(Str, From, Size);
}

QString rtrim(const QString& inp) {
    return trimRight(inp);
}
QByteArray rtrim(const QByteArray& inp) {
    return trimRight(inp);
}
std::u16string rtrim(const std::u16string& inp) {
    return trimRight(inp);
}
QString ltrim(const QString& inp) {
    return trimLeft(inp);
}
QByteArray ltrim(const QByteArray& inp) {
    return trimLeft(inp);
}
std::u16string ltrim(const std::u16string& inp) {
    return trimLeft(inp);
}
QString alltrim(const QString& inp) {
    return trimBoth(inp);
}
QByteArray alltrim(const QByteArray& inp) {
    return trimBoth(inp);
}
std::u16string alltrim(const std::u16string& inp) {
    return trimBoth(inp);
}

int CaseStr(const QString& Value, const QStringList& Args, bool Sensitive) {
    return caseIndex(Value, Args, Sensitive);
}
int CaseStr(const QByteArray& Value, const QList<QByteArray>& Args, bool Sensitive) {
    return caseIndex(Value, Args, Sensitive);
}
int CaseStr(const std::u16string& Value, const std::vector<std::u16string>& Args, bool Sensitive) {
    return caseIndex(Value, Args, Sensitive);
}

QString ifthenstr(bool abedingung, const QString& atruevalue, const QString& afalsevalue) {
    return abedingung ? atruevalue : afalsevalue;
}
QByteArray ifthenstr(bool abedingung, const QByteArray& atruevalue, const QByteArray& afalsevalue) {
    return abedingung ? atruevalue : afalsevalue;
}
std::u16string ifthenstr(bool abedingung, const std::u16string& atruevalue,
                         const std::u16string& afalsevalue) {
    return abedingung ? atruevalue : afalsevalue;
}

bool isinstring(const QString& what, const QString& astring) {
    return contains(what, astring);
}
bool isinstring(const QByteArray& what, const QByteArray& astring) {
    return contains(what, astring);
}
bool isinstring(const std::u16string& what, const std::u16string& astring) {
    return contains(what, astring);
}

QString extractnumbers(const QString& ainput) {
    return numbersOf(ainput);
}
QByteArray extractnumbers(const QByteArray& ainput) {
    return numbersOf(ainput);
}
std::u16string extractnumbers(const std::u16string& ainput) {
    return numbersOf(ainput);
}

int Findword(const QString& Text, const QString& Word, bool WholeWordsOnly) {
    return findWordUpper(asciiUpperCased(Text), asciiUpperCased(Word), WholeWordsOnly);
}
int Findword(const QByteArray& Text, const QByteArray& Word, bool WholeWordsOnly) {
    // Every byte of the ANSI code page decodes to one UTF-16 unit, so positions carry over.
    return findWordUpper(unicodeUpperCased(platform::codepage::fromAnsi(Text).toStdU16String()),
                         unicodeUpperCased(platform::codepage::fromAnsi(Word).toStdU16String()),
                         WholeWordsOnly);
}
int Findword(const std::u16string& Text, const std::u16string& Word, bool WholeWordsOnly) {
    return findWordUpper(unicodeUpperCased(Text), unicodeUpperCased(Word), WholeWordsOnly);
}

// ---- Files and folders ---------------------------------------------------------------------

void createdirectory(const QString& newdir) {
    if (isDriveRoot(newdir))
        return;
    QString dir = diskPath(newdir);
    if (isPathSeparator(dir.back()))
        dir.chop(1);
    createFolder(dir);
}
void createdirectory(const QByteArray& newdir) {
    createdirectory(platform::codepage::fromAnsi(newdir));
}
void createdirectory(const std::u16string& newdir) {
    createdirectory(QString::fromStdU16String(newdir));
}

QByteArray datetosqlstring(const QDate& Thedate) {
    if (!Thedate.isValid())
        throw platform::Error(
            QStringLiteral("Das Datum ist ungültig und kann nicht in eine Abfrage übernommen werden."),
            QStringLiteral("datetosqlstring: invalid date"));
    return QString::asprintf("#%02d/%02d/%04d#", Thedate.month(), Thedate.day(), Thedate.year()).toLatin1();
}
QByteArray datetosqlstring(const QDateTime& Thedate) {
    return datetosqlstring(Thedate.date());
}

QString GetSpecialFolder(int aFolder) {
    const int number = folderNumber(aFolder);
    {
        FolderOverrides& overrides = folderOverrides();
        QMutexLocker lock(&overrides.mutex);
        const auto it = overrides.paths.constFind(number);
        if (it != overrides.paths.constEnd())
            return *it;
    }
    const QString folder = lookUpSpecialFolder(number);
    return folder.isEmpty() ? folder : withoutTrailingSeparator(QDir::toNativeSeparators(folder));
}

QByteArray AnsiGetSpecialFolder(int aFolder) {
    return platform::codepage::toAnsi(GetSpecialFolder(aFolder));
}

void setspecialfolderoverride(int aFolder, const QString& path) {
    FolderOverrides& overrides = folderOverrides();
    QMutexLocker lock(&overrides.mutex);
    if (path.isEmpty())
        overrides.paths.remove(folderNumber(aFolder));
    else
        overrides.paths.insert(folderNumber(aFolder),
                               withoutTrailingSeparator(QDir::toNativeSeparators(path)));
}

QString setshortpath(const QString& afilename) {
    static const QString separators[] = {QStringLiteral("\\\\"), QStringLiteral("//"), QStringLiteral("/"),
                                         QStringLiteral("\\")};
    for (const QString& separator : separators) {
        if (!afilename.contains(separator))
            continue;
        const int n = countstr(afilename, separator);
        if (n <= 3)
            return afilename;
        return parsestr(afilename, separator, 1) + separator + QStringLiteral("...") + separator +
               parsestr(afilename, separator, n - 1) + separator + parsestr(afilename, separator, n);
    }
    return {};
}

void windowswait(quint32 ms) {
    if (!QCoreApplication::instance()) {
        QThread::msleep(ms);
        return;
    }
    const QDeadlineTimer deadline(std::chrono::milliseconds(ms), Qt::PreciseTimer);
    QCoreApplication::processEvents();
    // A nested event loop sleeps until the next event or the timer; a timer interval is an
    // int, so very long waits run in several laps.
    for (qint64 remaining; (remaining = deadline.remainingTime()) > 0;) {
        QEventLoop loop;
        QTimer::singleShot(int(std::min<qint64>(remaining, INT_MAX)), Qt::PreciseTimer, &loop,
                           &QEventLoop::quit);
        loop.exec();
    }
}

bool ispathok(const QString& path) {
    if (empty(path))
        return false;
    const QString trimmed = alltrim(path);
    qsizetype partStart = 0;
    bool first = true;
    for (qsizetype i = 0; i <= trimmed.size(); ++i) {
        if (i < trimmed.size() && !isPathSeparator(trimmed.at(i)))
            continue;
        const qsizetype partLength = i - partStart;
        if (partLength >= (first ? 3 : 120))
            return false;
        first = false;
        partStart = i + 1;
    }
    return QFileInfo::exists(diskPath(trimmed));
}

bool ispath(const QString& path) {
    if (empty(path))
        return false;
    const QString dir = diskPath(path);
    if (!QFileInfo(dir).isDir())
        return false;
#ifdef Q_OS_WIN
    return true;
#else
    // Entering a folder needs the search permission, as chdir would check.
    return ::access(QFile::encodeName(dir).constData(), X_OK) == 0;
#endif
}

QDateTime getfiledate(const QString& afile) {
    const QFileInfo info(afile);
    if (!info.isFile() || !info.isReadable())
        return {};
    return info.lastModified();
}

bool setfiledate(const QString& afile, const QDateTime& adate) {
    if (!adate.isValid() || !QFileInfo(afile).isFile())
        return false;
    QFile file(afile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.setFileTime(adate, QFileDevice::FileModificationTime);
}

// ---- Drawing -------------------------------------------------------------------------------

QPoint centeredorigin(const QRect& rect, const QSize& textSize) {
    const int left = rect.x();
    const int top = rect.y();
    const int right = rect.x() + rect.width();
    const int bottom = rect.y() + rect.height();
    return {(left + right - textSize.width()) / 2, (top + bottom - textSize.height()) / 2};
}

void centertext(QPainter& cnv, const QRect& rect, const QByteArray& s) {
    const QString text = platform::codepage::fromAnsi(s);
    const QFontMetrics metrics = cnv.fontMetrics();
    const QPoint origin = centeredorigin(rect, QSize(metrics.horizontalAdvance(text), metrics.height()));
    // drawText places the base line; the origin is the top of the text.
    cnv.drawText(origin.x(), origin.y() + metrics.ascent(), text);
}

// ---- Datasets and numbers ----------------------------------------------------------------

bool isfieldindataset(const QString& afieldname, const platform::data::DataSet& adataset) {
    const QList<platform::data::FieldDef>& defs = adataset.fieldDefs();
    return std::any_of(defs.begin(), defs.end(), [&afieldname](const platform::data::FieldDef& def) {
        return sameText(def.name, afieldname, false);
    });
}

int lxstrtoint(const QString& avalue, int adefault) {
    bool ok = false;
    const int value = alltrim(avalue).toInt(&ok, 10);
    return ok ? value : adefault;
}

double lxstrtofloat(const QString& avalue) {
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(alltrim(avalue), &ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

} // namespace tavik
