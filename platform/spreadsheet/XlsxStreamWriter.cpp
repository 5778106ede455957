#include "platform/spreadsheet/XlsxStreamWriter.h"

#include "platform/core/CNumericLocale.h"
#include "platform/core/Error.h"
#include "platform/core/LibraryPath.h"
#include "platform/core/SafeFileWriter.h"
#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/CellValue.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTime>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace platform::sheet {

namespace {

constexpr int kMaxTextLength = 32767;

// Frees the libxlsxwriter workbook on every path; close() reports the result of writing.
class LxwBook {
public:
    explicit LxwBook(const QByteArray& path) {
        lxw_workbook_options options{};
        // Rows are streamed to a temporary file as they are written: a few megabytes instead of
        // hundreds for large tables. The cells come row by row, in order.
        options.constant_memory = LXW_TRUE;
#ifdef Q_OS_WIN
        // tmpfile() of the Windows C runtime creates its file in the root of drive C:, which a
        // teacher's account may not write: the rows go to the user's temporary folder instead.
        m_tmpdir = ansiLibraryPath(QDir::tempPath());
        options.tmpdir = m_tmpdir.data();
#endif
        m_book = workbook_new_opt(path.constData(), &options);
    }
    ~LxwBook() {
        if (m_book)
            workbook_close(m_book);
    }
    lxw_workbook* get() const {
        return m_book;
    }
    lxw_error close() {
        lxw_error result = workbook_close(m_book);
        m_book = nullptr;
        return result;
    }

private:
    lxw_workbook* m_book = nullptr;
    QByteArray m_tmpdir;
};

// libxlsxwriter's error codes in the user's words.
QString lxwErrorText(lxw_error error) {
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("Nicht genug Arbeitsspeicher");
    case LXW_ERROR_CREATING_XLSX_FILE:
        return QStringLiteral("Die Datei kann nicht angelegt werden");
    case LXW_ERROR_CREATING_TMPFILE:
        return QStringLiteral("Eine Zwischendatei im temporären Ordner kann nicht angelegt werden");
    case LXW_ERROR_READING_TMPFILE:
        return QStringLiteral("Eine Zwischendatei im temporären Ordner kann nicht gelesen werden");
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
        return QStringLiteral("Die Datei kann nicht vollständig geschrieben werden");
    case LXW_ERROR_ZIP_CLOSE:
        return QStringLiteral("Die Datei kann nicht abgeschlossen werden");
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
        return QStringLiteral("Beim Packen der Arbeitsmappe ist ein interner Fehler aufgetreten");
    case LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED:
        return QStringLiteral("Ein Blattname ist länger als 31 Zeichen");
    case LXW_ERROR_INVALID_SHEETNAME_CHARACTER:
        return QStringLiteral("Ein Blattname enthält eines der Zeichen [ ] : * ? / \\");
    case LXW_ERROR_SHEETNAME_START_END_APOSTROPHE:
        return QStringLiteral("Ein Blattname beginnt oder endet mit einem Apostroph");
    case LXW_ERROR_SHEETNAME_ALREADY_USED:
        return QStringLiteral("Ein Blattname kommt zweimal vor");
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return QStringLiteral("Ein Text ist länger als 32.767 Zeichen");
    case LXW_ERROR_PARAMETER_VALIDATION:
        return QStringLiteral("Ein Wert wurde von der Bibliothek libxlsxwriter abgewiesen");
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        return QStringLiteral("Eine Zelle liegt außerhalb der Grenzen eines Tabellenblatts");
    default:
        return QStringLiteral("Die Bibliothek libxlsxwriter meldet den Fehler %1").arg(int(error));
    }
}

// The message names the file the user chose (never the temporary file libxlsxwriter writes)
// and gives the reason in words; libxlsxwriter's own English text goes into the detail.
[[noreturn]] void failWrite(const QString& path, QString reason, const QString& detail, int errnum) {
    if (errnum != 0)
        reason += QStringLiteral(" (") + systemErrorText(errnum) + ')';
    throw Error(QStringLiteral("Die Arbeitsmappe \"%1\" konnte nicht geschrieben werden: %2.")
                    .arg(QDir::toNativeSeparators(path), reason),
                detail);
}

[[noreturn]] void failWrite(const QString& path, lxw_error error, int errnum = 0) {
    failWrite(path, lxwErrorText(error), QString::fromUtf8(lxw_strerror(error)), errnum);
}

// In constant-memory mode every worksheet collects its rows in a temporary file of its own,
// and libxlsxwriter does not check those writes: a full temporary folder would give a
// truncated sheet inside a workbook reported as written. The last row is handed over and the
// file flushed here, so that such an error stops the save.
void checkRowFile(const QString& path, lxw_worksheet* ws) {
    lxw_worksheet_write_single_row(ws);
    FILE* rows = ws->optimize_tmpfile;
    if (!rows)
        return;
    errno = 0;
    if (std::fflush(rows) != 0 || std::ferror(rows))
        failWrite(path,
                  QStringLiteral("Eine Zwischendatei im temporären Ordner kann nicht geschrieben werden"),
                  QStringLiteral("constant_memory row file"), errno);
}

lxw_datetime toLxw(const QDate& d, const QTime& t) {
    lxw_datetime dt{};
    dt.year = d.year();
    dt.month = d.month();
    dt.day = d.day();
    dt.hour = t.hour();
    dt.min = t.minute();
    dt.sec = t.second() + t.msec() / 1000.0;
    return dt;
}

// A text that itself looks like an _xHHHH_ escape would be decoded by every reader; its
// underscore is escaped (_x005F_) so that the text comes back as it was written.
QString protectLiteralEscapes(const QString& text) {
    if (!text.contains(QStringLiteral("_x")))
        return text;
    static const QRegularExpression escape(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    QString out = text;
    out.replace(escape, QStringLiteral("_x005F_\\1"));
    return out;
}

} // namespace

// libxlsxwriter opens its file with fopen, which takes the name in the ANSI code page on
// Windows. A path that the code page cannot hold ("C:\Users\Łukasz", "Zoë Şahin.xlsx") is
// not left to short (8.3) names, which USB sticks and network shares often lack: the workbook
// is written under a plain name in the temporary folder and copied into the target's
// temporary file by Qt, which takes any name. Elsewhere (and for every other path) the library
// writes the target's temporary file itself; the detour then stays closed and unused.
class Detour {
public:
    explicit Detour(const QString& libraryTarget) {
        if (fitsAnsiCodePage(libraryTarget))
            return;
        m_file.setFileTemplate(QDir::tempPath() + QStringLiteral("/tavik-mappe-XXXXXX.xlsx"));
        if (!m_file.open())
            throw Error(
                QStringLiteral("Eine Zwischendatei im temporären Ordner kann nicht angelegt werden: %1")
                    .arg(m_file.errorString()),
                QDir::tempPath());
        m_file.close();
    }
    bool used() const { return !m_file.fileName().isEmpty(); }
    QString path(const QString& libraryTarget) const { return used() ? m_file.fileName() : libraryTarget; }
    // The workbook libxlsxwriter has written, handed to `writer` piece by piece.
    void copyInto(SafeFileWriter& writer) {
        if (!used())
            return;
        QFile written(m_file.fileName());
        if (!written.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Die Zwischendatei „%1“ kann nicht gelesen werden: %2")
                            .arg(QDir::toNativeSeparators(written.fileName()), written.errorString()));
        QByteArray piece(1 << 20, Qt::Uninitialized);
        for (qint64 n; (n = written.read(piece.data(), piece.size())) > 0;)
            writer.write(piece.constData(), n);
    }

private:
    QTemporaryFile m_file;
};

// The safe writer comes first, so that it is destroyed last: libxlsxwriter closes (and so
// writes) an abandoned workbook, and the unfinished file beside the target goes after that;
// the detour (where used) outlives the library's last write as well.
struct XlsxStreamWriter::State {
    explicit State(const QString& target)
        : path(target), writer(target), detour(writer.tempPath()),
          lxw(ansiLibraryPath(detour.path(writer.tempPath()))) {}
    QString path;
    SafeFileWriter writer;
    Detour detour;
    LxwBook lxw;
    lxw_format* textFormat = nullptr;
    lxw_format* dateFormat = nullptr;
    lxw_format* dateTimeFormat = nullptr;
    lxw_format* timeFormat = nullptr;
    lxw_format* stringFormat = nullptr; // "@" on text-format sheets
    lxw_worksheet* sheet = nullptr;
    QString sheetName;
};

XlsxStreamWriter::XlsxStreamWriter(const QString& path, const XlsxNumberFormats& formats) {
    const CNumericLocale cNumbers;
    m_state = std::make_unique<State>(path);
    lxw_workbook* book = m_state->lxw.get();
    if (!book)
        failWrite(path, LXW_ERROR_MEMORY_MALLOC_FAILED);
    m_state->textFormat = workbook_add_format(book);
    format_set_num_format(m_state->textFormat, "@");
    m_state->dateFormat = workbook_add_format(book);
    format_set_num_format(m_state->dateFormat, formats.date.toUtf8().constData());
    m_state->dateTimeFormat = workbook_add_format(book);
    format_set_num_format(m_state->dateTimeFormat, formats.dateTime.toUtf8().constData());
    m_state->timeFormat = workbook_add_format(book);
    format_set_num_format(m_state->timeFormat, formats.time.toUtf8().constData());
}

XlsxStreamWriter::~XlsxStreamWriter() {
    // An abandoned workbook is still closed (written) by libxlsxwriter.
    const CNumericLocale cNumbers;
    m_state.reset();
}

void XlsxStreamWriter::check(int error) {
    if (error != LXW_NO_ERROR)
        failWrite(m_state->path, lxw_error(error));
}

void XlsxStreamWriter::addWorksheet(const QString& name, bool textFormat) {
    const CNumericLocale cNumbers;
    State& s = *m_state;
    if (s.sheet)
        checkRowFile(s.path, s.sheet);
    const QByteArray sheetName = name.toUtf8();
    // Checked first: libxlsxwriter prints its own English warning for a name it refuses.
    if (const lxw_error invalid = workbook_validate_sheet_name(s.lxw.get(), sheetName.constData()))
        failWrite(s.path, invalid);
    s.sheet = workbook_add_worksheet(s.lxw.get(), sheetName.constData());
    if (!s.sheet)
        failWrite(s.path, LXW_ERROR_PARAMETER_VALIDATION);
    s.sheetName = name;
    s.stringFormat = nullptr;
    if (textFormat) {
        // Every column carries "@", so values typed later in a spreadsheet program stay text.
        worksheet_set_column(s.sheet, 0, kMaxColumns - 1, LXW_DEF_COL_WIDTH, s.textFormat);
        s.stringFormat = s.textFormat;
    }
}

void XlsxStreamWriter::writeText(int row, int column, QStringView text) {
    const CNumericLocale cNumbers;
    if (text.size() > kMaxTextLength)
        throw Error(QStringLiteral("Die Zelle %1 im Blatt \"%2\" enthält %3 Zeichen; eine Zelle "
                                   "fasst höchstens 32.767 Zeichen.")
                        .arg(cellAddress(row, column, false), m_state->sheetName)
                        .arg(text.size()),
                    QStringLiteral("string too long for xlsx"));
    check(worksheet_write_string(m_state->sheet, lxw_row_t(row - 1), lxw_col_t(column - 1),
                                 protectLiteralEscapes(text.toString()).toUtf8().constData(),
                                 m_state->stringFormat));
}

void XlsxStreamWriter::writeUtf8(int row, int column, const char* utf8, qsizetype bytes) {
    const CNumericLocale cNumbers;
    // A text of at most 32,767 bytes has at most as many characters; a text holding "_x" may
    // need its escapes protected. Both cases are rare and take the way through QString.
    if (bytes > kMaxTextLength ||
        std::string_view(utf8, size_t(bytes)).find("_x") != std::string_view::npos) {
        writeText(row, column, QString::fromUtf8(utf8, bytes));
        return;
    }
    check(worksheet_write_string(m_state->sheet, lxw_row_t(row - 1), lxw_col_t(column - 1), utf8,
                                 m_state->stringFormat));
}

void XlsxStreamWriter::writeNumber(int row, int column, double value) {
    const CNumericLocale cNumbers;
    check(worksheet_write_number(m_state->sheet, lxw_row_t(row - 1), lxw_col_t(column - 1), value, nullptr));
}

void XlsxStreamWriter::writeBoolean(int row, int column, bool value) {
    const CNumericLocale cNumbers;
    check(worksheet_write_boolean(m_state->sheet, lxw_row_t(row - 1), lxw_col_t(column - 1), value, nullptr));
}

void XlsxStreamWriter::writeDate(int row, int column, int year, int month, int day) {
    const CNumericLocale cNumbers;
    lxw_datetime dt{};
    dt.year = year;
    dt.month = month;
    dt.day = day;
    check(worksheet_write_datetime(m_state->sheet, lxw_row_t(row - 1), lxw_col_t(column - 1), &dt,
                                   m_state->dateFormat));
}

void XlsxStreamWriter::writeCell(int row, int column, const QVariant& value) {
    const CNumericLocale cNumbers;
    State& s = *m_state;
    const lxw_row_t r = lxw_row_t(row - 1);
    const lxw_col_t c = lxw_col_t(column - 1);
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return;
    case QMetaType::QString: {
        const QString text = value.toString();
        if (!text.isEmpty()) // an empty text is an empty cell, as in the model
            writeText(row, column, text);
        return;
    }
    case QMetaType::Double:
        writeNumber(row, column, value.toDouble());
        return;
    case QMetaType::Bool:
        writeBoolean(row, column, value.toBool());
        return;
    case QMetaType::QDate: {
        lxw_datetime dt = toLxw(value.toDate(), QTime(0, 0));
        check(worksheet_write_datetime(s.sheet, r, c, &dt, s.dateFormat));
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime v = value.toDateTime();
        lxw_datetime dt = toLxw(v.date(), v.time());
        check(worksheet_write_datetime(s.sheet, r, c, &dt, s.dateTimeFormat));
        return;
    }
    case QMetaType::QTime:
        // A time of day is the fraction of a day, with no date part.
        check(worksheet_write_number(s.sheet, r, c, value.toTime().msecsSinceStartOfDay() / 86400000.0,
                                     s.timeFormat));
        return;
    default:
        check(worksheet_write_string(s.sheet, r, c, cellText(value).toUtf8().constData(), s.stringFormat));
    }
}

void XlsxStreamWriter::finish() {
    const CNumericLocale cNumbers;
    State& s = *m_state;
    if (s.sheet)
        checkRowFile(s.path, s.sheet);
    // The file is written only now; a full disk shows as a zip error, with the system's reason
    // left in errno.
    errno = 0;
    const lxw_error closed = s.lxw.close();
    if (closed != LXW_NO_ERROR)
        failWrite(s.path, closed, errno);
    s.detour.copyInto(s.writer);
    s.writer.commit();
}

} // namespace platform::sheet
