/*
 * Turns an OpenDocument spreadsheet, zipped or flat, into a Workbook by streaming its XML once,
 * token by token. Tokens before office:body feed the styles; later ones drive a small state
 * machine of table, row and cell. A start tag sets up the state, character data fills the cell
 * text, and the end tag commits: endCell queues a cell for its row, and endRow writes the queued
 * cells as often as the row repeats. Styles therefore have to be read before the cells that use
 * them. One OdsReader serves one read, because finish moves the workbook out.
 */
#include "platform/core/Error.h"
#include "platform/spreadsheet/CompoundFile.h"
#include "platform/spreadsheet/FormatReaders.h"
#include "platform/spreadsheet/OdsStyles.h"
#include "platform/spreadsheet/PackageXml.h"
#include "platform/spreadsheet/ReaderSupport.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTime>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace platform::sheet {

namespace {

// Elements and attributes are matched by namespace URI, so a document may bind any prefix to them.
const QString kTableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kOfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kTextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString kConfigNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:config:1.0");
const QString kCalcExtNs =
    QStringLiteral("urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0");

// A cell of an .ods holds at most this many characters (as in the other spreadsheet formats).
constexpr qsizetype kMaxCellText = 32767;
constexpr qint64 kMsecsPerDay = 86400000;
// About 31,700 years: beyond that a time value is no real duration and reads as its text.
constexpr double kMaxDurationMsecs = 1e15;

// "PT13H45M00S", "-PT5H" or "P1DT2H" (a time of day or a duration) as milliseconds; nothing
// when unreadable or out of any real range.
std::optional<double> durationMsecs(const QString& text) {
    // The T is required and years or months do not match, so "P1Y" gives nothing. The expression
    // is static so that it is built once and not for each cell.
    static const QRegularExpression re(
        QStringLiteral(R"(^(-)?P(?:(\d+)D)?T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+(?:\.\d+)?)S)?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // Parts that are absent capture an empty text, which converts to 0. "PT13H45M00S" gives (0 *
    // 24 + 13) * 60 + 45 = 825 minutes, times 60000 = 49,500,000 ms.
    const double msecs =
        ((m.captured(2).toDouble() * 24 + m.captured(3).toDouble()) * 60 + m.captured(4).toDouble()) * 60000 +
        m.captured(5).toDouble() * 1000;
    // The pattern allows any number of digits, so the sum can be huge or infinite.
    if (!std::isfinite(msecs) || msecs > kMaxDurationMsecs)
        return std::nullopt;
    return m.captured(1).isEmpty() ? msecs : -msecs;
}

// A count that is missing, zero, negative or too large for an int reads as 1, so callers can rely
// on at least one.
int repeatOf(const QXmlStreamAttributes& attrs, const QString& name) {
    const int n = attrs.value(kTableNs, name).toInt();
    return n > 0 ? n : 1;
}

class OdsReader {
public:
    // The limits are kept by reference and must outlive the reader.
    OdsReader(const QString& path, const ReadLimits& limits)
        : m_path(path), m_limits(limits), m_budget(path, limits.maxCells, limits.maxTextChars) {}

    Workbook read() {
        // The package is a member because readActiveTable streams from it as well; it has to be
        // set before that call.
        m_zip.emplace(m_path, zip::openDocumentSpreadsheet(),
                      zip::ZipLimits{m_limits.maxEntryBytes, m_limits.maxWorkbookBytes}, m_limits.progress);
        const zip::ZipPackage& package = *m_zip;
        // Encrypted entries would not parse as XML, so the manifest is checked first to give the
        // user the real reason.
        if (package.contains(QStringLiteral("META-INF/manifest.xml")) &&
            package.read(QStringLiteral("META-INF/manifest.xml")).contains("encryption-data"))
            throw Error(
                QStringLiteral("Die Tabelle \"%1\" ist mit einem Kennwort geschützt (verschlüsselt). Bitte "
                               "heben Sie den Kennwortschutz auf und speichern Sie sie erneut.")
                    .arg(m_path),
                QStringLiteral("ODF manifest with encryption-data"));
        if (!package.contains(QStringLiteral("content.xml")))
            throw Error(QStringLiteral(
                            "Die Datei \"%1\" ist keine Tabelle im OpenDocument-Format (content.xml fehlt).")
                            .arg(m_path),
                        QStringLiteral("no content.xml"));
        // The common styles and the view settings only refine the values: a damaged styles.xml
        // or settings.xml leaves the numbers as numbers and the first table active.
        try {
            // These go into the same m_styles as the automatic styles of content.xml, so cells can
            // find both kinds by name.
            if (package.contains(QStringLiteral("styles.xml")))
                streamXml(package, QStringLiteral("styles.xml"),
                          [this](QXmlStreamReader& xml) { m_styles.onToken(xml); });
        } catch (const Error&) {
        }
        try {
            if (package.contains(QStringLiteral("settings.xml")))
                readActiveTable();
        } catch (const Error&) {
            // A failure may come after part of the name was read, and half a name must not select
            // a table.
            m_activeTable.clear();
        }
        // Unlike the two parts above, content.xml is read outside any try block: damage here ends
        // the whole read.
        streamXml(package, QStringLiteral("content.xml"), [this](QXmlStreamReader& xml) { onToken(xml); });
        return finish();
    }

    // A flat OpenDocument spreadsheet (.fods): settings, styles and content in one XML file,
    // read as it streams in.
    Workbook readFlat() {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Die Tabelle \"%1\" kann nicht geöffnet werden.").arg(m_path),
                        file.errorString());
        // No package applies its limits to a flat file, so the size is checked here before any
        // parsing.
        if (file.size() > m_limits.maxEntryBytes)
            throw Error(QStringLiteral("Die Tabelle \"%1\" ist zu groß: sie hat mehr als %2 MB.")
                            .arg(m_path)
                            .arg(m_limits.maxEntryBytes / (1024 * 1024)),
                        QStringLiteral("flat file of %1 bytes").arg(file.size()));
        QXmlStreamReader xml(&file);
        bool inSettings = false;
        bool inActiveItem = false;
        qint64 reported = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.hasError())
                break;
            // Settings are looked for only until the body starts. The name may arrive in several
            // pieces and is therefore appended; once it has text, later ActiveTable items are
            // ignored. The size test stops adding pieces after 256 characters.
            if (!m_inBody) {
                // office:settings holds what settings.xml holds in a package.
                if (xml.isStartElement() && xml.namespaceUri() == kOfficeNs && xml.name() == u"settings")
                    inSettings = true;
                else if (xml.isEndElement() && xml.namespaceUri() == kOfficeNs && xml.name() == u"settings")
                    inSettings = false;
                else if (inSettings && xml.isStartElement() && xml.namespaceUri() == kConfigNs &&
                         xml.name() == u"config-item")
                    inActiveItem =
                        xml.attributes().value(kConfigNs, QStringLiteral("name")) == u"ActiveTable" &&
                        m_activeTable.isEmpty();
                else if (inActiveItem && xml.isCharacters() && m_activeTable.size() < 256)
                    m_activeTable += xml.text();
                else if (inActiveItem && xml.isEndElement())
                    inActiveItem = false;
            }
            // The settings tokens are passed on too; onToken also notices the start of the body
            // and so ends the branch above.
            onToken(xml);
            // Progress is reported at most once per 256 KiB read. The position is that of the
            // file, which the XML reader may have read ahead of the current token.
            if (m_limits.progress && file.pos() - reported >= 256 * 1024) {
                reported = file.pos();
                m_limits.progress(reported, file.size());
            }
        }
        // The whole file was available to the parser, so here a premature end is damage as well,
        // not a wait for more data.
        if (xml.hasError())
            failDamagedWorkbook(
                m_path, QStringLiteral("flat XML line %1: %2").arg(xml.lineNumber()).arg(xml.errorString()));
        return finish();
    }

private:
    Workbook finish() {
        if (m_book.worksheetCount() == 0)
            throw Error(QStringLiteral("Die Tabelle \"%1\" enthält kein Tabellenblatt.").arg(m_path),
                        QStringLiteral("no table:table"));
        // Without a stored name the loop does not run, and a name that matches no sheet changes
        // nothing. If two sheets share the name, the last one wins.
        for (int i = 0; i < m_book.sheetCount() && !m_activeTable.isEmpty(); ++i)
            if (m_book.sheetAt(i).name() == m_activeTable)
                m_book.setActiveSheetIndex(i);
        return std::move(m_book);
    }

    // A run of equal cells in the current row. It is kept as one entry until the row ends, and its
    // column counts from 1.
    struct PendingCell {
        int column;
        int repeat;
        QVariant value;
        QString error; // the error value a formula shows; the cell itself stays empty
    };

    // A range of columns, counted from 1 with both ends included. Columns without a special format
    // get no entry, so there can be gaps between ranges.
    struct ColumnFormat {
        int first;
        int last;
        OdsNumberFormat format;
    };

    // The view settings name the table that was shown when the file was saved.
    void readActiveTable() {
        // After the first ActiveTable item ends, done makes the callback ignore the rest, because
        // later views may name other tables.
        bool inItem = false, done = false;
        streamXml(*m_zip, QStringLiteral("settings.xml"), [&](QXmlStreamReader& xml) {
            if (done)
                return;
            if (xml.isStartElement() && xml.namespaceUri() == kConfigNs && xml.name() == u"config-item")
                inItem = xml.attributes().value(kConfigNs, QStringLiteral("name")) == u"ActiveTable";
            else if (xml.isCharacters() && inItem && m_activeTable.size() < 256)
                m_activeTable += xml.text();
            else if (xml.isEndElement() && inItem)
                done = true;
        });
    }

    void onToken(QXmlStreamReader& xml) {
        if (!m_inBody) {
            // The automatic styles come before the body.
            m_styles.onToken(xml);
            // The flag is set by the opening tag of the body and is not reset, so everything after
            // that tag is handled as content.
            m_inBody = xml.isStartElement() && xml.namespaceUri() == kOfficeNs && xml.name() == u"body";
            return;
        }
        if (xml.isStartElement())
            start(xml);
        else if (xml.isEndElement())
            end(xml);
        else if (xml.isCharacters() && m_inCell && m_textCell && m_skipDepth == 0 && m_paragraphDepth > 0)
            appendText(xml.text());
    }

    // Cell text is checked while it grows, so that a hostile file cannot build an endless text.
    void appendText(QStringView text) {
        // The sum is tested before the text is added: exactly 32,767 characters still fit.
        if (m_text.size() + text.size() > kMaxCellText)
            failTextTooLong(m_path, cellName(), kMaxCellText);
        m_text += text;
    }

    QString cellName() const {
        // m_row and m_column count from 0 and the address from 1. The minimum keeps the address
        // inside the grid when the message concerns a cell beyond it.
        return QStringLiteral("die Zelle %1 im Blatt \"%2\"")
            .arg(cellAddress(std::min(m_row + 1, kMaxRows), std::min(m_column + 1, kMaxColumns), false),
                 m_sheet ? m_sheet->name() : QString());
    }

    void start(QXmlStreamReader& xml) {
        // Inside a skipped element only the depth is tracked. An annotation with one paragraph
        // runs through 1, 2, 1 and 0, and reading resumes after its own end tag.
        if (m_skipDepth > 0) {
            ++m_skipDepth;
            return;
        }
        const QStringView ns = xml.namespaceUri();
        const QStringView name = xml.name();
        if (ns == kTableNs) {
            // The sheet is hidden through its table style, which is known by now because the
            // styles precede the body. Row and column counts and the column formats belong to one
            // table and start afresh.
            if (name == u"table" && !m_sheet) {
                const QXmlStreamAttributes attrs = xml.attributes();
                m_sheet = &m_book.addWorksheet(attrs.value(kTableNs, QStringLiteral("name")).toString());
                m_sheet->setHidden(
                    m_styles.hidesTable(attrs.value(kTableNs, QStringLiteral("style-name")).toString()));
                m_row = 0;
                m_columns = 0;
                m_columnFormats.clear();
            } else if (name == u"table" && m_sheet) {
                m_skipDepth = 1; // a table nested in a shape or cell is not a sheet
            } else if (name == u"table-column" && m_sheet) {
                startColumn(xml.attributes());
            } else if (name == u"table-row" && m_sheet) {
                m_rowRepeat = repeatOf(xml.attributes(), QStringLiteral("number-rows-repeated"));
                m_column = 0;
                m_pending.clear();
            } else if ((name == u"table-cell" || name == u"covered-table-cell") && m_sheet) {
                startCell(xml.attributes(), name == u"covered-table-cell");
            }
            return;
        }
        // Outside a cell, elements of other namespaces carry nothing that is read here.
        if (!m_inCell)
            return;
        if (ns == kOfficeNs && name == u"annotation") {
            m_skipDepth = 1; // comments are no cell text
            return;
        }
        // Shapes are skipped with all they contain, so their captions do not end up in the cell
        // text. Other foreign elements are ignored, but their children are still looked at.
        if (ns != kTextNs) {
            if (xml.namespaceUri().contains(u"drawing"))
                m_skipDepth = 1;
            return;
        }
        // A cell whose value came from its attributes needs no shown text, so its paragraphs are
        // not collected.
        if (!m_textCell)
            return;
        if (name == u"p" || name == u"h") {
            // The line break goes before every paragraph but the first: "a" and "b" become "a\nb".
            // Counting paragraphs instead of testing m_text keeps the break after an empty first
            // one.
            if (m_paragraphs++ > 0)
                appendText(u"\n");
            ++m_paragraphDepth;
        } else if (name == u"s") {
            // A missing count reads as 0 and is raised to 1 space. The upper bound is one more
            // than a cell can hold, so a huge count fails the next test without such a string
            // being built.
            const int n = xml.attributes().value(kTextNs, QStringLiteral("c")).toInt();
            const qsizetype count = std::clamp(n, 1, int(kMaxCellText) + 1);
            if (m_text.size() + count > kMaxCellText)
                failTextTooLong(m_path, cellName(), kMaxCellText);
            m_text += QString(count, u' ');
        } else if (name == u"tab") {
            appendText(u"\t");
        } else if (name == u"line-break") {
            appendText(u"\n");
        }
    }

    // A column's default cell style formats the cells of that column that name no style.
    void startColumn(const QXmlStreamAttributes& attrs) {
        // With 2 columns declared and a repeat of 3, first is 3 and m_columns becomes 5. The sum
        // is made in 64 bits, so a large repeat cannot overflow before it is cut to the grid.
        const int repeat = repeatOf(attrs, QStringLiteral("number-columns-repeated"));
        const int first = m_columns + 1;
        m_columns = int(std::min<qint64>(qint64(m_columns) + repeat, kMaxColumns));
        const OdsNumberFormat* format =
            m_styles.cellFormat(attrs.value(kTableNs, QStringLiteral("default-cell-style-name")).toString());
        // Once the grid is full, first lies beyond m_columns and the declaration is dropped.
        if (format && first <= m_columns)
            m_columnFormats.push_back({first, m_columns, *format});
    }

    // The ranges are in column order: a binary search keeps wide tables linear.
    const OdsNumberFormat* columnFormat(int column) const {
        // Finds the first range that starts after the column; only the one before it can contain
        // the column. With ranges 1 to 3 and 6 to 8, column 5 leads to the first range, whose last
        // column 3 is too small, so the result is null.
        const auto after = std::upper_bound(m_columnFormats.begin(), m_columnFormats.end(), column,
                                            [](int c, const ColumnFormat& range) { return c < range.first; });
        if (after == m_columnFormats.begin() || column > std::prev(after)->last)
            return nullptr;
        return &std::prev(after)->format;
    }

    // Every field of the previous cell is reset here. Covered cells take part as well: they stay
    // empty, but their repeat count is needed to move the column on in endCell.
    void startCell(const QXmlStreamAttributes& attrs, bool covered) {
        m_inCell = true;
        m_cellRepeat = repeatOf(attrs, QStringLiteral("number-columns-repeated"));
        m_text.clear();
        m_paragraphs = 0;
        m_cellValue = QVariant();
        m_textCell = false;
        m_formula = false;
        m_errorValue = false;
        if (covered)
            return; // the merged area's value lives in its first cell
        const QString styleName = attrs.value(kTableNs, QStringLiteral("style-name")).toString();
        // A cell that names a style is judged by that style alone, even if it has no special
        // format; the column's default is then not consulted.
        const OdsNumberFormat* format =
            styleName.isEmpty() ? columnFormat(m_column + 1) : m_styles.cellFormat(styleName);
        const QStringView type = attrs.value(kOfficeNs, QStringLiteral("value-type"));
        if (type == u"float" || type == u"percentage" || type == u"currency") {
            bool ok = false;
            const double v = attrs.value(kOfficeNs, QStringLiteral("value")).toDouble(&ok);
            // Padding applies to plain numbers, not to percentages or currencies. An empty result
            // falls back to the number itself.
            const QString padded = ok && type == u"float" && format && format->padWidth > 1
                                       ? zeroPaddedText(v, format->padWidth)
                                       : QString();
            if (!padded.isEmpty())
                m_cellValue = padded; // a postal code kept as "01067", as the style shows it
            else if (ok)
                m_cellValue = v;
        } else if (type == u"date") {
            m_cellValue = dateValue(attrs.value(kOfficeNs, QStringLiteral("date-value")).toString(), format);
        } else if (type == u"time") {
            const auto ms = durationMsecs(attrs.value(kOfficeNs, QStringLiteral("time-value")).toString());
            // Rounding comes first, so a time just below midnight that rounds up to 86,400,000 ms
            // is no longer a time of day.
            const qint64 whole = ms ? std::llround(*ms) : -1;
            // A time of day needs a value from 0 to under 24 hours and a style that is not a
            // duration. "PT36H" is 129,600,000 ms, so it becomes the duration text for 1.5 days;
            // negative times take that way too.
            if (ms && !(format && format->duration) && whole >= 0 && whole < kMsecsPerDay)
                m_cellValue = QTime::fromMSecsSinceStartOfDay(int(whole));
            else if (ms)
                m_cellValue = durationText(*ms / double(kMsecsPerDay), durationCode(format));
        } else if (type == u"boolean") {
            m_cellValue = attrs.value(kOfficeNs, QStringLiteral("boolean-value")) == u"true";
        } else if (type == u"string") {
            // The paragraphs are collected even if string-value is present. endCell keeps the
            // attribute as the value, but prefers the paragraphs when it looks for an error text.
            m_textCell = true;
            if (attrs.hasAttribute(kOfficeNs, QStringLiteral("string-value"))) {
                const QStringView value = attrs.value(kOfficeNs, QStringLiteral("string-value"));
                if (value.size() > kMaxCellText)
                    failTextTooLong(m_path, cellName(), kMaxCellText);
                m_cellValue = value.toString();
            }
            // A formula whose result is an error shows the error as its text ("#DIV/0!", "Err:502").
            m_formula = attrs.hasAttribute(kTableNs, QStringLiteral("formula"));
            // The error mark counts only together with a formula; typed text that looks like an
            // error stays text.
            m_errorValue = m_formula && attrs.value(kCalcExtNs, QStringLiteral("value-type")) == u"error";
        } else if (!type.isEmpty()) {
            m_textCell = true;
        }
        // A value that cannot be read (a date or time beyond any real range) keeps its shown text.
        if (!type.isEmpty() && !m_cellValue.isValid())
            m_textCell = true;
    }

    // The code without seconds is used only when a style is known and shows none; without a style
    // the result is an empty string.
    static QString durationCode(const OdsNumberFormat* format) {
        return format && !format->seconds ? QStringLiteral("[h]:mm") : QString();
    }

    // A date, a date and time, or (under a duration style) the time elapsed since 30.12.1899.
    static QVariant dateValue(const QString& text, const OdsNumberFormat* format) {
        // Up to 10 characters ("2024-03-01") the text is a date alone; longer texts are read as
        // date and time. An unreadable one returns an invalid value, which makes startCell fall
        // back to the shown text.
        const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        const QDate date = text.size() <= 10 ? QDate::fromString(text, Qt::ISODate) : dt.date();
        if (!date.isValid())
            return {};
        if (format && format->duration) {
            // "1899-12-31T12:00:00" is one day plus 43,200,000 ms, together 129,600,000 ms or 1.5
            // days. Dates before the base day give negative values.
            const double ms = double(QDate(1899, 12, 30).daysTo(date)) * double(kMsecsPerDay) +
                              (text.size() <= 10 ? 0.0 : double(dt.time().msecsSinceStartOfDay()));
            return durationText(ms / double(kMsecsPerDay), durationCode(format));
        }
        if (text.size() <= 10)
            return date;
        // Midnight carries no time worth keeping, so such a value becomes a plain date.
        return dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt);
    }

    void end(QXmlStreamReader& xml) {
        // Counterpart of the depth count in start: the end tag that brings it to 0 is that of the
        // skipped element itself.
        if (m_skipDepth > 0) {
            --m_skipDepth;
            return;
        }
        const QStringView ns = xml.namespaceUri();
        const QStringView name = xml.name();
        if (ns == kTextNs && (name == u"p" || name == u"h") && m_paragraphDepth > 0) {
            --m_paragraphDepth;
            return;
        }
        if (ns != kTableNs || !m_sheet)
            return;
        if (name == u"table-cell" || name == u"covered-table-cell") {
            endCell();
        } else if (name == u"table-row") {
            endRow();
        } else if (name == u"table") {
            // The end of a nested table is used up by the skip count above, so this is the end of
            // the sheet's own table. The next table can now open a new sheet.
            m_sheet = nullptr;
        }
    }

    void endCell() {
        QString error;
        const QString shown = m_text.isEmpty() ? m_cellValue.toString() : m_text;
        // An error is recognised by its mark or by its text. The value is cleared so that the cell
        // is queued with the error alone; a marked cell that shows nothing gets "#WERT!".
        if (m_formula && (m_errorValue || isErrorValueText(shown))) {
            error = shown.isEmpty() ? QStringLiteral("#WERT!") : shown;
            m_cellValue = QVariant();
        } else if (m_textCell && !m_text.isEmpty() && !m_cellValue.isValid()) {
            m_cellValue = m_text;
        }
        // Empty cells, however often repeated, only move the column on: LibreOffice repeats
        // them to the grid's last column.
        if (m_cellValue.isValid() || !error.isEmpty()) {
            // A cell with content beyond the last column stops the read instead of being dropped
            // silently.
            if (m_column + 1 > kMaxColumns)
                failBadCellReference(m_path, m_sheet->name(), QStringLiteral("Spalte %1").arg(m_column + 1));
            // The repeat is cut at the grid's edge: with 2 columns left, a cell repeated 5 times
            // is queued for 2.
            m_pending.push_back(
                {m_column + 1, std::min(m_cellRepeat, kMaxColumns - m_column), m_cellValue, error});
        }
        // The column stops at kMaxColumns, so the next cell with content in this row fails the
        // test above.
        m_column = int(std::min<qint64>(qint64(m_column) + m_cellRepeat, kMaxColumns));
        m_inCell = false;
    }

    // Rows without queued cells write nothing and only move m_row on, so a long repeat of empty
    // rows costs no time and may run past the grid.
    void endRow() {
        if (!m_pending.empty()) {
            if (m_row + 1 > kMaxRows)
                failBadCellReference(m_path, m_sheet->name(), QStringLiteral("Zeile %1").arg(m_row + 1));
            const int repeat = std::min(m_rowRepeat, kMaxRows - m_row);
            // A repeated text is stored once; its copies refer to it.
            std::vector<Worksheet::TextRef> texts(m_pending.size());
            // m_row is the number of rows already passed, so r starts at 1 to give row numbers
            // that count from 1.
            for (int r = 1; r <= repeat; ++r)
                for (size_t i = 0; i < m_pending.size(); ++i) {
                    const PendingCell& cell = m_pending[i];
                    const bool text = cell.value.typeId() == QMetaType::QString;
                    for (int c = 0; c < cell.repeat; ++c) {
                        // Every copy is counted, not just every queued cell: 1000 repeated rows
                        // with a cell repeated 100 times take 100,000 from the budget.
                        m_budget.take();
                        if (!cell.error.isEmpty()) {
                            m_sheet->noteErrorCell(m_row + r, cell.column + c, cell.error);
                        } else if (!text) {
                            m_sheet->storeValue(m_row + r, cell.column + c, cell.value);
                        } else if (texts[i].length == 0) {
                            const QString value = cell.value.toString();
                            // The characters are charged where the text is stored; the copies made
                            // through the reference below add none.
                            m_budget.takeText(value.size());
                            texts[i] = m_sheet->storeText(m_row + r, cell.column + c, value);
                        } else {
                            m_sheet->storeTextRef(m_row + r, cell.column + c, texts[i]);
                        }
                    }
                }
        }
        // Like the column, the row stops at the grid's limit, so a later row with content fails
        // the check above.
        m_row = int(std::min<qint64>(qint64(m_row) + m_rowRepeat, kMaxRows));
        m_pending.clear();
    }

    QString m_path;
    const ReadLimits& m_limits;
    // Stays empty when a flat file is read.
    std::optional<zip::ZipPackage> m_zip;
    CellBudget m_budget;
    OdsStyles m_styles;
    Workbook m_book;
    QString m_activeTable;
    // Points to the sheet being filled and is null between tables. No sheet is added while it is
    // set, because a nested table is skipped.
    Worksheet* m_sheet = nullptr;
    std::vector<ColumnFormat> m_columnFormats;
    int m_columns = 0; // columns declared so far in the current table
    int m_row = 0;
    int m_rowRepeat = 1;
    // Columns already passed in the current row, so the current cell is m_column + 1.
    int m_column = 0;
    int m_cellRepeat = 1;
    bool m_inBody = false;
    bool m_inCell = false;
    // Whether the paragraphs of the current cell are collected into m_text.
    bool m_textCell = false;
    bool m_formula = false;
    bool m_errorValue = false;
    // Open elements inside a skipped one, itself included; 0 means that tokens are read.
    int m_skipDepth = 0;
    int m_paragraphDepth = 0;
    // Paragraphs started in the current cell, as opposed to m_paragraphDepth, which counts those
    // still open.
    int m_paragraphs = 0;
    QString m_text;
    QVariant m_cellValue;
    std::vector<PendingCell> m_pending;
};

} // namespace

Workbook readOds(const QString& path, const ReadLimits& limits) {
    return OdsReader(path, limits).read();
}

Workbook readFlatOds(const QString& path, const ReadLimits& limits) {
    return OdsReader(path, limits).readFlat();
}

} // namespace platform::sheet
