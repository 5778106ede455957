#pragma once

// The toolbox of small text, number, path, file and drawing operations shared by the host
// and the add-ons.
//
// String kinds. Most text operations exist three times, one overload per kind:
//   - QString: the native UTF-16 string the add-ons use;
//   - QByteArray: the 8-bit "ANSI" text, bytes in Windows-1252 (see platform/codepage);
//   - std::u16string: the COM wide string (UTF-16 code units, as a BSTR holds them; wchar_t is
//     32 bits wide on Linux, so std::wstring would not match the wide string's layout).
// The three overloads follow the same rule except for the differences noted below
// (parsestr, countstr, Findword). Positions and field numbers count from 1, CaseStr indexes
// from 0; positions and lengths are in code units of the kind (bytes, UTF-16 units).
//
// Whitespace: trimming removes, and a blank text consists only of, characters 0 to 32.
//
// Paths: the path rules (createdirectory, ispathok, ispath) accept "\" as well as "/" as a
// separator; on Linux a "\" in a path is taken as "/" when the disk is asked. Joins use the
// native separator.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

class QPainter;

namespace platform::data {
class DataSet;
}

namespace tavik {

// Shell folder numbers for GetSpecialFolder.
constexpr int CSIDL_DESKTOP = 0;
constexpr int CSIDL_PERSONAL = 5; // the user's documents
constexpr int CSIDL_MYMUSIC = 13;
constexpr int CSIDL_MYVIDEO = 14;
constexpr int CSIDL_DESKTOPDIRECTORY = 16;
constexpr int CSIDL_APPDATA = 26; // roaming application data
constexpr int CSIDL_LOCAL_APPDATA = 28;
constexpr int CSIDL_COMMON_APPDATA = 35;
constexpr int CSIDL_MYPICTURES = 39;
// The known "Downloads" folder has no shell folder number; GetSpecialFolder accepts this
// number for it (outside the range of real numbers, which end at 0xFF).
constexpr int KNOWNFOLDER_DOWNLOADS = 0x10000;

// ---- Fields -------------------------------------------------------------------------------
//
// Native kind: a blank `inp` has no fields. Otherwise every character of `zeichen` is a
// separator on its own; n separators give n + 1 fields (empty ones included, no quoting).
// parsestr gives field `nummer` unchanged, or an empty text when there is no such field
// (nummer 0 included).
//
// 8-bit and wide kinds: sequential search for the whole `zeichen` text; after each
// occurrence the rest continues one character after the occurrence's start. A `nummer`
// above the field count, or 0, gives the last field. countstr counts occurrences
// (overlapping ones too) plus 1. A blank `inp` has no fields here either.
QString parsestr(const QString& inp, const QString& zeichen, int nummer);
QByteArray parsestr(const QByteArray& inp, const QByteArray& zeichen, int nummer);
std::u16string parsestr(const std::u16string& inp, const std::u16string& zeichen, int nummer);

int countstr(const QString& inp, const QString& zeichen);
int countstr(const QByteArray& inp, const QByteArray& zeichen);
int countstr(const std::u16string& inp, const std::u16string& zeichen);

// ---- Simple text operations ---------------------------------------------------------------

bool empty(const QString& inp);
bool empty(const QByteArray& inp);
bool empty(const std::u16string& inp);

// The first / last `Size` characters, or the whole text if it is shorter. Negative sizes
// count as 0.
QString LeftStr(const QString& Str, int Size);
QByteArray LeftStr(const QByteArray& Str, int Size);
std::u16string LeftStr(const std::u16string& Str, int Size);
QString RightStr(const QString& Str, int Size);
QByteArray RightStr(const QByteArray& Str, int Size);
std::u16string RightStr(const std::u16string& Str, int Size);

// `Size` characters from position `From` (1-based; below 1 counts as 1), cut at the end of
// the text; a `From` past the end gives an empty text.
QString LXMidStr(const QString& Str, int From, int Size);
QByteArray LXMidStr(const QByteArray& Str, int From, int Size);
std::u16string LXMidStr(const std::u16string& Str, int From, int Size);

QString rtrim(const QString& inp);
QByteArray rtrim(const QByteArray& inp);
std::u16string rtrim(const std::u16string& inp);
QString ltrim(const QString& inp);
QByteArray ltrim(const QByteArray& inp);
std::u16string ltrim(const std::u16string& inp);
QString alltrim(const QString& inp);
QByteArray alltrim(const QByteArray& inp);
std::u16string alltrim(const std::u16string& inp);

// The index of `Value` in `Args`, searched from the last entry to the first, so the highest
// of duplicate entries wins; -1 without a match. Without `Sensitive` only the case of the
// ASCII letters is ignored.
int CaseStr(const QString& Value, const QStringList& Args, bool Sensitive);
int CaseStr(const QByteArray& Value, const QList<QByteArray>& Args, bool Sensitive);
int CaseStr(const std::u16string& Value, const std::vector<std::u16string>& Args, bool Sensitive);

QString ifthenstr(bool abedingung, const QString& atruevalue, const QString& afalsevalue);
QByteArray ifthenstr(bool abedingung, const QByteArray& atruevalue, const QByteArray& afalsevalue);
std::u16string ifthenstr(bool abedingung, const std::u16string& atruevalue,
                         const std::u16string& afalsevalue);

// True when `what` occurs in `astring`, case counting; an empty `what` gives false.
bool isinstring(const QString& what, const QString& astring);
bool isinstring(const QByteArray& what, const QByteArray& astring);
bool isinstring(const std::u16string& what, const std::u16string& astring);

// The runs of digits, "," and "." of `ainput`, joined by ";" ("Tel 0511 - 12,5" gives
// "0511;12,5"). A lone point or comma is a run of its own.
QString extractnumbers(const QString& ainput);
QByteArray extractnumbers(const QByteArray& ainput);
std::u16string extractnumbers(const std::u16string& ainput);

// The position of the first occurrence of `Word` in `Text`, ignoring case; 0 if there is
// none. With `WholeWordsOnly`: -1 if there is none or if the character right after the first
// occurrence is not a word delimiter (line feed, carriage return, space, ",", ":", "=");
// an occurrence at the very end counts. Only the character after it is looked at.
// The native kind ignores the case of ASCII letters only ("ä" and "Ä" differ); the 8-bit and
// wide kinds upper-case by the Unicode rules, umlauts too (one character stays one character,
// so "ß" stays "ß").
int Findword(const QString& Text, const QString& Word, bool WholeWordsOnly);
int Findword(const QByteArray& Text, const QByteArray& Word, bool WholeWordsOnly);
int Findword(const std::u16string& Text, const std::u16string& Word, bool WholeWordsOnly);

// ---- Files and folders --------------------------------------------------------------------

// Creates the folder `newdir` and any missing parents. A drive root ("/", "C:\" and other
// roots of up to 3 characters) is left alone, one trailing separator is ignored, and a folder
// that exists already is success. A folder that cannot be created raises platform::Error
// with the path and the reason.
void createdirectory(const QString& newdir);
void createdirectory(const QByteArray& newdir);
void createdirectory(const std::u16string& newdir);

// "#mm/dd/yyyy#", the date literal of the Jet/Access SQL dialect, as 8-bit text. Formatted
// from the date's numbers, so no process-wide setting is read or changed. An invalid date
// raises platform::Error.
QByteArray datetosqlstring(const QDateTime& Thedate);
QByteArray datetosqlstring(const QDate& Thedate);

// The folder with the shell folder number `aFolder` (CSIDL_* above), without a trailing
// separator; an empty text for a number without a folder. On Windows the shell gives them
// (SHGetFolderPath for the numbers, the known folder id for "Downloads"): CSIDL_APPDATA is the
// roaming, CSIDL_LOCAL_APPDATA the local application data. Elsewhere they come from
// QStandardPaths: documents, the XDG data home for both application-data numbers (Linux knows
// no roaming), the first system data folder for CSIDL_COMMON_APPDATA, downloads, desktop,
// music, videos and pictures. Looked up on every call.
QString GetSpecialFolder(int aFolder);
QByteArray AnsiGetSpecialFolder(int aFolder);
// Points a folder number at another folder (tests, portable installations); an empty
// `path` removes the override.
void setspecialfolderoverride(int aFolder, const QString& path);

// The path shortened for display: first part, "...", and the last two parts, joined by the
// first separator found of "\\", "//", "/", "\" (in that order). A path of up to three
// parts comes back unchanged; a text without any separator gives an empty text.
QString setshortpath(const QString& afilename);

// Keeps the user interface alive for `ms` milliseconds: runs a nested Qt event loop that a
// timer ends, so window events and timers are dispatched during the wait, and the thread
// sleeps between events instead of spinning. Without an application object it just sleeps.
void windowswait(quint32 ms);

// True when `path` (trimmed) is not blank, its first part is shorter than 3 characters (a
// drive such as "C:" or nothing, as in "/home"), every further part is shorter than 120
// characters, and a file or folder of that name exists.
bool ispathok(const QString& path);
// True when `path` is an existing folder that could be made the current folder (entered).
// The current folder of the process is not touched.
bool ispath(const QString& path);

// The last-write time of an existing, readable file; an invalid (null) QDateTime for a file
// that does not exist.
QDateTime getfiledate(const QString& afile);
// Sets the last-write time of an existing file; a file that does not exist is left alone.
// Returns whether the time was set.
bool setfiledate(const QString& afile, const QDateTime& adate);

// ---- Drawing ------------------------------------------------------------------------------

// The top-left corner at which a text of `textSize` sits centred in `rect`:
// ((left + right - width) / 2, (top + bottom - height) / 2), divided toward zero, with right
// and bottom as the first pixel outside the rectangle.
QPoint centeredorigin(const QRect& rect, const QSize& textSize);
// Writes the 8-bit text `s` centred in `rect` in the painter's current font.
void centertext(QPainter& cnv, const QRect& rect, const QByteArray& s);

// ---- Datasets and numbers -----------------------------------------------------------------

// True when a field definition of `adataset` has the name `afieldname` (ASCII letters
// compared without case).
bool isfieldindataset(const QString& afieldname, const platform::data::DataSet& adataset);

// A decimal integer text (surrounding whitespace allowed) as a number; `adefault` when it is
// not one or does not fit into 32 bits.
int lxstrtoint(const QString& avalue, int adefault);
// A floating-point text with the decimal separator of the default locale (no group
// separators); 0 when it is not one.
double lxstrtofloat(const QString& avalue);

} // namespace tavik
