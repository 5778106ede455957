#include "platform/core/Error.h"
#include "platform/spreadsheet/FormatReaders.h"
#include "platform/spreadsheet/PackageXml.h"
#include "platform/spreadsheet/ReaderSupport.h"
#include "platform/spreadsheet/SheetRows.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QScopeGuard>
#include <QSet>
#include <QTime>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <pugixml.hpp>
#include <thread>
#include <vector>
#include <zip.h>

namespace platform::sheet {

namespace {

// One link from a part to another; the target has already been resolved against the folder of the
// part that holds the link.
struct Relationship {
    QString type;
    QString target; // part name inside the package, without a leading "/"
};

// "xl/worksheets/../media/x" -> "xl/media/x".
QString normalizePart(const QString& path) {
    // A ".." at the root is dropped, so the result never climbs out of the package. Skipping empty
    // segments also removes a leading or doubled "/".
    QStringList out;
    for (const QString& seg : path.split(u'/', Qt::SkipEmptyParts)) {
        if (seg == u"..") {
            if (!out.isEmpty())
                out.removeLast();
        } else if (seg != u".") {
            out << seg;
        }
    }
    return out.join(u'/');
}

// Keeps the slash, so that a relative target can be appended directly: "xl/workbook.xml" gives
// "xl/", and a part at the root gives an empty string.
QString folderOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

// The relationships of "xl/workbook.xml" are in "xl/_rels/workbook.xml.rels". For a part at the
// root lastIndexOf gives -1, and left(0) and mid(0) still yield the right halves.
QString relsPartOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

// The local part of an XML name ("r:id" -> "id").
const char* localName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// Compares local names only, as a file may put a prefix on its elements. The empty node returned
// for a missing child can be queried further: pugixml then gives no children and default attribute
// values, so chained calls need no checks.
pugi::xml_node child(const pugi::xml_node& node, const char* local) {
    for (pugi::xml_node c : node.children())
        if (std::strcmp(localName(c.name()), local) == 0)
            return c;
    return {};
}

// An element's local name compared with a literal of known length (inlined, no library call
// for every event of a large sheet).
template <size_t N> bool named(std::string_view name, const char (&literal)[N]) {
    return name.size() == N - 1 && std::memcmp(name.data(), literal, N - 1) == 0;
}

// Whether `text` holds "_x", the start of an _xHHHH_ escape.
bool mayHoldEscapes(QStringView text) {
    for (qsizetype at = 0; at + 1 < text.size(); ++at)
        if (text[at] == u'_' && text[at + 1] == u'x')
            return true;
    return false;
}

// Where a sheet's cells go as the reader types them: into a sheet in memory, or into the row a
// pass hands over. Each call is one cell with a value (or an error value).
class CellSink {
public:
    virtual void number(int row, int column, double value) = 0;
    // A text of the cell's own; an empty one empties the cell.
    virtual void text(int row, int column, QStringView text) = 0;
    // Entry `index` of the shared-string table (not empty).
    virtual void shared(int row, int column, size_t index) = 0;
    virtual void boolean(int row, int column, bool value) = 0;
    // A date or time (or what dateFromSerial gives for a serial beyond every date).
    virtual void value(int row, int column, const QVariant& value) = 0;
    virtual void error(int row, int column, const QString& code) = 0;

protected:
    ~CellSink() = default;
};

class XlsxReader {
public:
    XlsxReader(const QString& path, const ReadLimits& limits)
        : m_path(path), m_progress(limits.progress),
          m_zip(path, zip::excelWorkbook(), {limits.maxEntryBytes, limits.maxWorkbookBytes},
                m_progress.forPackage()),
          m_budget(path, limits.maxCells, limits.maxTextChars) {}

    // The workbook with every worksheet's cells; with `withCells` false only its sheets (names,
    // kinds, hidden state, active tab), the parts of the worksheets noted in sheetParts().
    Workbook read(bool withCells = true) {
        const QString workbookPart = findWorkbookPart();
        pugi::xml_document doc;
        parseDom(workbookPart, doc);
        const pugi::xml_node workbook = child(doc, "workbook");
        if (!workbook)
            m_zip.damaged(workbookPart, QStringLiteral("no workbook element"));
        m_base1904 = child(workbook, "workbookPr").attribute("date1904").as_bool();

        // One table of shared strings and one of styles: a second relationship of either kind
        // is not read again.
        const auto rels = readRelationships(workbookPart);
        bool haveStrings = false, haveStyles = false;
        for (const auto& rel : rels) {
            if (rel.type.endsWith(u"/sharedStrings") && !haveStrings) {
                haveStrings = true;
                readSharedStrings(rel.target);
            } else if (rel.type.endsWith(u"/styles") && !haveStyles) {
                haveStyles = true;
                readStyles(rel.target);
            }
        }

        Workbook book;
        QSet<QString> sheetParts;
        for (pugi::xml_node sheet : child(workbook, "sheets").children()) {
            if (std::strcmp(localName(sheet.name()), "sheet") != 0)
                continue;
            const QString name = QString::fromUtf8(sheet.attribute("name").value());
            QString id;
            for (pugi::xml_attribute a : sheet.attributes())
                if (std::strcmp(localName(a.name()), "id") == 0 && std::strchr(a.name(), ':'))
                    id = QString::fromUtf8(a.value());
            const auto rel = rels.constFind(id);
            // The relationship type tells worksheets from chart, dialog and macro sheets.
            SheetKind kind = SheetKind::OtherSheet;
            if (rel != rels.constEnd() && rel->type.endsWith(u"/worksheet"))
                kind = SheetKind::Worksheet;
            else if (rel != rels.constEnd() && rel->type.endsWith(u"/chartsheet"))
                kind = SheetKind::ChartSheet;
            Worksheet& target = book.addSheet(name, kind);
            const QString state = QString::fromUtf8(sheet.attribute("state").value());
            target.setHidden(state == u"hidden" || state == u"veryHidden");
            if (kind == SheetKind::Worksheet && m_zip.contains(rel->target)) {
                // Each sheet has its own part; one named twice would be read (and inflated) twice.
                if (sheetParts.contains(rel->target.toLower()))
                    m_zip.damaged(rel->target, QStringLiteral("two sheets name the same part"));
                sheetParts.insert(rel->target.toLower());
                if (withCells)
                    readSheetData(rel->target, target);
                else
                    m_worksheetParts.push_back({&target, rel->target});
            }
        }
        // The tab shown when the workbook was saved: an index among all sheets.
        const int activeTab =
            child(child(workbook, "bookViews"), "workbookView").attribute("activeTab").as_int();
        if (activeTab > 0 && activeTab < book.sheetCount())
            book.setActiveSheetIndex(activeTab);
        if (book.worksheetCount() == 0)
            throw Error(QStringLiteral("Die Arbeitsmappe \"%1\" enthält kein Tabellenblatt.").arg(m_path),
                        QStringLiteral("no worksheet in %1").arg(workbookPart));
        return book;
    }

private:
    // Asks the package relationships first, as the workbook may lie under another name, and tries
    // the usual path only when they lead to no existing part. A binary workbook gets a message of
    // its own, apart from the one for an archive that holds no workbook at all.
    QString findWorkbookPart() {
        QString part;
        if (m_zip.contains(QStringLiteral("_rels/.rels"))) {
            for (const auto& rel : readRelationships(QString()))
                if (part.isEmpty() && rel.type.endsWith(u"/officeDocument") && m_zip.contains(rel.target))
                    part = rel.target;
        }
        if (part.isEmpty() && m_zip.contains(QStringLiteral("xl/workbook.xml")))
            part = QStringLiteral("xl/workbook.xml");
        // Must come before the return below: a relationship can point at a binary part, which
        // parseDom could not read as XML.
        if (part.endsWith(QStringLiteral(".bin"), Qt::CaseInsensitive) ||
            (part.isEmpty() && m_zip.contains(QStringLiteral("xl/workbook.bin"))))
            throw Error(
                QStringLiteral("Die Arbeitsmappe \"%1\" ist im binären Excel-Format (.xlsb) gespeichert, "
                               "das nicht gelesen werden kann. Bitte öffnen Sie sie in Excel und "
                               "speichern Sie sie als Excel-Arbeitsmappe (.xlsx).")
                    .arg(m_path),
                QStringLiteral("binary workbook part %1").arg(part));
        if (!part.isEmpty())
            return part;
        throw Error(
            QStringLiteral("Die Datei \"%1\" ist keine Excel-Arbeitsmappe: das ZIP-Archiv enthält keinen "
                           "Arbeitsmappenteil.")
                .arg(m_path),
            QStringLiteral("no officeDocument relationship and no xl/workbook.xml"));
    }

    // load_buffer makes its own copy of the data, so the tree in `doc` may outlive `bytes`.
    void parseDom(const QString& part, pugi::xml_document& doc) {
        const QByteArray bytes = m_zip.read(part);
        const pugi::xml_parse_result result = doc.load_buffer(bytes.constData(), size_t(bytes.size()));
        if (!result)
            m_zip.damaged(part,
                          QStringLiteral("XML at byte %1: %2").arg(result.offset).arg(result.description()));
    }

    // Relationships of `part` ("" for the package itself), by id.
    QHash<QString, Relationship> readRelationships(const QString& part) {
        QHash<QString, Relationship> rels;
        const QString relsPart = part.isEmpty() ? QStringLiteral("_rels/.rels") : relsPartOf(part);
        // A part without links needs no .rels part, so a missing one means an empty table and not
        // a damaged file.
        if (!m_zip.contains(relsPart))
            return rels;
        pugi::xml_document doc;
        parseDom(relsPart, doc);
        for (pugi::xml_node rel : child(doc, "Relationships").children()) {
            if (std::strcmp(localName(rel.name()), "Relationship") != 0)
                continue;
            // An external target is an address outside the package, not a part that could be read.
            if (QLatin1StringView(rel.attribute("TargetMode").value()) == QLatin1StringView("External"))
                continue;
            QString target = QString::fromUtf8(rel.attribute("Target").value());
            // A leading slash counts from the package root, anything else from the folder of
            // `part`: for "xl/workbook.xml" the target "worksheets/sheet1.xml" becomes
            // "xl/worksheets/sheet1.xml", and "/xl/styles.xml" becomes "xl/styles.xml".
            target = target.startsWith(u'/') ? normalizePart(target) : normalizePart(folderOf(part) + target);
            rels.insert(QString::fromUtf8(rel.attribute("Id").value()),
                        Relationship{QString::fromUtf8(rel.attribute("Type").value()), target});
        }
        return rels;
    }

    void readStyles(const QString& part) {
        if (!m_zip.contains(part))
            return;
        pugi::xml_document doc;
        parseDom(part, doc);
        const pugi::xml_node styles = child(doc, "styleSheet");
        QHash<int, QString> customCodes;
        for (pugi::xml_node f : child(styles, "numFmts").children())
            customCodes.insert(f.attribute("numFmtId").as_int(),
                               QString::fromUtf8(f.attribute("formatCode").value()));
        // Each number format is analysed once, however many cell formats name it.
        QHash<int, CellStyle> analysed;
        for (pugi::xml_node xf : child(styles, "cellXfs").children()) {
            if (std::strcmp(localName(xf.name()), "xf") != 0)
                continue;
            const int id = xf.attribute("numFmtId").as_int();
            auto known = analysed.constFind(id);
            if (known == analysed.constEnd()) {
                const bool custom = customCodes.contains(id);
                CellStyle style;
                style.code = custom ? customCodes.value(id) : QString();
                style.dateKind = dateKindOfFormat(custom ? -1 : id, style.code);
                style.padWidth = custom ? zeroPaddedWidth(style.code) : 0;
                known = analysed.insert(id, style);
            }
            m_styles.push_back(*known);
        }
    }

    // Shared strings are streamed as well: Excel's own files keep every text of a large sheet here.
    void readSharedStrings(const QString& part) {
        if (!m_zip.contains(part))
            return;
        SharedStringsHandler handler(*this);
        streamFastXml(m_zip, part, handler, m_progress);
        if (handler.overflow)
            m_zip.damaged(part, QStringLiteral("too many shared strings"));
    }

    [[noreturn]] void failLongText(const QString& where) const {
        failTextTooLong(m_path, where, kMaxReadTextChars);
    }

public:
    void readSheetData(const QString& part, Worksheet& sheet) {
        WorksheetSink sink(*this, sheet);
        SheetHandler handler(*this, sheet.name(), sink);
        streamFastXml(m_zip, part, handler, m_progress);
    }

public:
    struct SheetPart {
        Worksheet* sheet; // the sheet's entry in the workbook read without cells
        QString part;
    };
    const std::vector<SheetPart>& sheetParts() const { return m_worksheetParts; }
    const QString& path() const { return m_path; }
    const std::vector<QString>& sharedStrings() const { return m_strings; }

    // Streams the cells of a worksheet part into `sink` from `package` (the same file).
    void streamSheet(const zip::ZipPackage& package, ProgressRelay& progress, const QString& part,
                     const QString& sheetName, CellSink& sink) {
        SheetHandler handler(*this, sheetName, sink);
        streamFastXml(package, part, handler, progress);
    }

private:
    // Stores the cells into a sheet in memory, counting them and their texts against the limits.
    struct WorksheetSink final : CellSink {
        WorksheetSink(XlsxReader& owner, Worksheet& target) : reader(owner), sheet(target) {}
        void number(int row, int column, double value) override {
            reader.m_budget.take();
            sheet.storeNumber(row, column, value);
        }
        void text(int row, int column, QStringView text) override {
            reader.m_budget.take();
            reader.m_budget.takeText(text.size());
            sheet.storeText(row, column, text);
        }
        void shared(int row, int column, size_t index) override {
            const QString& text = reader.m_strings[index];
            reader.m_budget.take();
            // Every cell that shows the same shared string refers to one copy in the sheet.
            // The table is the workbook's (made once, not per sheet); an entry is valid for
            // the sheet that filled it.
            auto& copies = reader.m_sharedCopies;
            if (copies.empty())
                copies.resize(reader.m_strings.size());
            SharedCopy& copy = copies[index];
            if (copy.sheet != sheetSerial) {
                reader.m_budget.takeText(text.size());
                copy.offset = sheet.storeText(row, column, text).offset;
                copy.sheet = sheetSerial;
            } else {
                sheet.storeTextRef(row, column, {copy.offset, quint32(text.size())});
            }
        }
        void boolean(int row, int column, bool value) override {
            reader.m_budget.take();
            sheet.storeBool(row, column, value);
        }
        void value(int row, int column, const QVariant& value) override {
            reader.m_budget.take();
            sheet.storeValue(row, column, value);
        }
        void error(int row, int column, const QString& code) override {
            reader.m_budget.take();
            sheet.noteErrorCell(row, column, code);
        }
        XlsxReader& reader;
        Worksheet& sheet;
        const int sheetSerial = ++reader.m_sheetSerial;
    };

    struct SharedStringsHandler final : FastXmlScanner::Handler {
        explicit SharedStringsHandler(XlsxReader& owner)
            : reader(owner), strings(owner.m_strings), max(owner.m_maxSharedStrings) {}
        void startElement(std::string_view name, const FastXmlScanner::Attributes&) override {
            if (named(name, "si")) {
                inItem = true;
                current.resize(0);
            } else if (named(name, "rPh")) {
                ++phonetic;
            } else if (named(name, "t")) {
                inText = inItem && phonetic == 0;
            }
        }
        void endElement(std::string_view name) override {
            if (named(name, "si")) {
                inItem = false;
                if (qint64(strings.size()) >= max) {
                    overflow = true;
                } else {
                    reader.m_budget.takeText(current.size());
                    strings.push_back(mayHoldEscapes(current) ? decodeXmlEscapes(current) : QString(current));
                }
            } else if (named(name, "rPh")) {
                --phonetic;
            } else if (named(name, "t")) {
                inText = false;
            }
        }
        void text(std::string_view raw) override {
            if (inText) {
                FastXmlScanner::appendDecoded(current, raw);
                checkLength();
            }
        }
        void cdata(std::string_view plain) override {
            if (inText) {
                FastXmlScanner::appendUtf8(current, plain);
                checkLength();
            }
        }
        void checkLength() const {
            if (current.size() > kMaxReadTextChars)
                reader.failLongText(QStringLiteral("die Liste der gemeinsamen Texte"));
        }
        XlsxReader& reader;
        std::vector<QString>& strings;
        qint64 max;
        QString current;
        int phonetic = 0;
        bool inText = false;
        bool inItem = false;
        bool overflow = false;
    };

    // Formula stands for "str" and also for every type that startCell does not know; the content
    // of "v" is then kept as text.
    enum class CellKind { Number, Shared, Inline, Formula, Error, Bool, Date };

    // What a cell style's number format does to a number.
    struct CellStyle {
        DateKind dateKind = DateKind::None;
        int padWidth = 0; // "00000": the number is kept as its zero-padded text
        QString code;     // the custom format code (durations show seconds only when it has them)
    };

    // Reads one worksheet's cells as they stream past.
    struct SheetHandler final : FastXmlScanner::Handler {
        SheetHandler(XlsxReader& owner, const QString& name, CellSink& target)
            : reader(owner), sheetName(name), sink(target) {}

        void startElement(std::string_view name, const FastXmlScanner::Attributes& attrs) override {
            if (named(name, "c")) {
                startCell(attrs);
            } else if (!inCell) {
                if (named(name, "row"))
                    startRow(attrs);
            } else if (named(name, "v")) {
                inValue = true;
                haveValue = true;
            } else if (named(name, "is")) {
                haveValue = true;
            } else if (named(name, "rPh")) {
                ++phonetic;
            } else if (named(name, "t") && phonetic == 0) {
                inInlineText = true;
            }
        }

        void endElement(std::string_view name) override {
            if (named(name, "c")) {
                if (haveValue)
                    storeCell();
                inCell = false;
            } else if (named(name, "v")) {
                inValue = false;
            } else if (named(name, "t")) {
                inInlineText = false;
            } else if (named(name, "rPh")) {
                --phonetic;
            }
        }

        // Appends instead of assigning, so that the runs of a formatted inline string join into
        // one text.
        void text(std::string_view raw) override {
            if (inValue)
                FastXmlScanner::appendDecoded(value, raw);
            else if (inInlineText)
                FastXmlScanner::appendDecoded(inlineText, raw);
            else
                return;
            checkLength();
        }

        void cdata(std::string_view plain) override {
            if (inValue)
                FastXmlScanner::appendUtf8(value, plain);
            else if (inInlineText)
                FastXmlScanner::appendUtf8(inlineText, plain);
            else
                return;
            checkLength();
        }

        // Checked while the text grows, so that one endless value cannot fill the memory.
        void checkLength() const {
            if (qsizetype(value.size()) > kMaxReadTextChars ||
                qsizetype(inlineText.size()) > kMaxReadTextChars)
                reader.failLongText(
                    QStringLiteral("die Zelle %1 im Blatt \"%2\"")
                        .arg(cellAddress(std::max(row, 1), std::max(column, 1), false), sheetName));
        }

        void storeText(QStringView text) { sink.text(row, column, text); }

        void startRow(const FastXmlScanner::Attributes& attrs) {
            const std::string_view r = FastXmlScanner::find(attrs, "r");
            int next = row + 1;
            if (!r.empty() && (!parseNumber(r, next) || next < 1 || next > kMaxRows))
                failBadCellReference(reader.m_path, sheetName,
                                     QStringLiteral("Zeile ") + QString::fromUtf8(r.data(), r.size()));
            row = next;
            column = 0;
        }

        void startCell(const FastXmlScanner::Attributes& attrs) {
            // The three attributes of a cell in one pass (the first of each name counts).
            std::string_view ref, t, s;
            bool haveRef = false, haveType = false, haveStyle = false;
            for (const FastXmlScanner::Attribute& a : attrs) {
                if (a.name.size() != 1)
                    continue;
                if (a.name[0] == 'r' && !haveRef) {
                    ref = a.raw;
                    haveRef = true;
                } else if (a.name[0] == 't' && !haveType) {
                    t = a.raw;
                    haveType = true;
                } else if (a.name[0] == 's' && !haveStyle) {
                    s = a.raw;
                    haveStyle = true;
                }
            }
            if (!ref.empty()) {
                int r = 0, c = 0;
                if (!parseReference(ref, r, c))
                    failBadCellReference(reader.m_path, sheetName, QString::fromUtf8(ref.data(), ref.size()));
                row = r;
                column = c;
            } else if (++column > kMaxColumns || row < 1) {
                failBadCellReference(reader.m_path, sheetName, cellAddress(std::max(row, 1), column, false));
            }
            kind = t.empty() || t == "n" ? CellKind::Number
                   : t == "s"            ? CellKind::Shared
                   : t == "inlineStr"    ? CellKind::Inline
                   : t == "b"            ? CellKind::Bool
                   : t == "e"            ? CellKind::Error
                   : t == "d"            ? CellKind::Date
                                         : CellKind::Formula;
            style = 0;
            if (!s.empty() && !parseNumber(s, style))
                style = 0;
            // clear() keeps the buffers, so no cell pays for a new allocation.
            value.clear();
            inlineText.clear();
            haveValue = false;
            inCell = true;
        }

        // The numbers a sheet holds are nearly always short plain decimals ("42005", "-0.25"):
        // they are converted here, exactly as toDouble would (both round correctly), without
        // its general parser. Anything else (exponents, signs, blanks, long digit runs) is left
        // to toDouble.
        static bool plainDecimal(QStringView v, double& out) {
            char bytes[24];
            const qsizetype n = v.size();
            if (n == 0 || n > qsizetype(sizeof bytes))
                return false;
            qsizetype i = 0;
            const bool negative = v[0] == u'-';
            if (negative)
                i = 1;
            qint64 whole = 0;
            qsizetype digits = 0, point = -1;
            for (qsizetype k = 0; k < n; ++k) {
                const char16_t c = v[k].unicode();
                if (c >= u'0' && c <= u'9') {
                    if (k >= i) {
                        // More than 15 digits go to toDouble; stopping here also keeps the
                        // whole number from overflowing.
                        if (++digits > 15)
                            return false;
                        whole = whole * 10 + (c - u'0');
                    }
                } else if (c == u'.' && k > i && point < 0) {
                    point = k;
                } else if (!(k == 0 && negative)) {
                    return false;
                }
                bytes[k] = char(c);
            }
            // At most 15 digits: the whole number is exact.
            if (digits == 0 || point == n - 1)
                return false;
            if (point < 0) {
                out = negative ? -double(whole) : double(whole);
                return true;
            }
            const auto [end, error] = std::from_chars(bytes, bytes + n, out);
            return error == std::errc() && end == bytes + n;
        }

        // Accepts bare digits only, without sign or spaces. Nine digits give at most 999999999, so
        // the sum cannot overflow an int. `out` is written only on success.
        static bool parseNumber(std::string_view digits, int& out) {
            if (digits.empty() || digits.size() > 9)
                return false;
            int n = 0;
            for (char ch : digits) {
                if (ch < '0' || ch > '9')
                    return false;
                n = n * 10 + (ch - '0');
            }
            out = n;
            return true;
        }

        // Reads the letters as a base-26 number and the rest as the row: in "AB12", A gives 1 and
        // B gives 1 * 26 + 2 = 28, hence column 28, row 12. A "$" may precede either half. On
        // failure r and c keep their values.
        static bool parseReference(std::string_view ref, int& r, int& c) {
            size_t i = 0;
            if (i < ref.size() && ref[i] == '$')
                ++i;
            int col = 0;
            const size_t lettersStart = i;
            for (; i < ref.size(); ++i) {
                // Clearing bit 0x20 turns 'a' (0x61) into 'A' (0x41). A digit such as '1' (0x31)
                // becomes 0x11, which lies outside A to Z and ends the letters.
                const char ch = ref[i] & ~0x20; // upper case
                if (ch < 'A' || ch > 'Z')
                    break;
                col = col * 26 + (ch - 'A' + 1);
                // Tested inside the loop, so that a long run of letters is refused before col can
                // overflow.
                if (col > kMaxColumns)
                    return false;
            }
            if (i == lettersStart)
                return false;
            if (i < ref.size() && ref[i] == '$')
                ++i;
            int rowNumber = 0;
            if (!parseNumber(ref.substr(i), rowNumber) || rowNumber < 1 || rowNumber > kMaxRows)
                return false;
            r = rowNumber;
            c = col;
            return true;
        }

        void storeCell() {
            switch (kind) {
            case CellKind::Shared:
                storeShared();
                return;
            case CellKind::Error: {
                // An error value (#DIV/0!, #NV, ...) is no cell content: the cell stays empty
                // and is noted, so that an import can name it.
                const QString code = QStringView(value).trimmed().toString();
                if (code.isEmpty())
                    return;
                sink.error(row, column, code);
                return;
            }
            case CellKind::Inline:
            case CellKind::Formula: {
                const QStringView text = kind == CellKind::Inline ? inlineText : value;
                if (text.isEmpty())
                    return;
                if (mayHoldEscapes(text))
                    storeText(decodeXmlEscapes(text.toString()));
                else
                    storeText(text);
                return;
            }
            case CellKind::Bool: {
                const QStringView v = QStringView(value).trimmed();
                sink.boolean(row, column, v == u"1" || v == u"true");
                return;
            }
            case CellKind::Date: {
                const QDateTime dt =
                    QDateTime::fromString(QStringView(value).trimmed().toString(), Qt::ISODateWithMs);
                if (dt.isValid())
                    sink.value(row, column, dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt));
                else
                    storeText(value);
                return;
            }
            case CellKind::Number:
                storeNumber();
                return;
            }
        }

        // A shared-string cell: the index of its text in the workbook's table.
        void storeShared() {
            const QStringView digits = QStringView(value).trimmed();
            if (digits.isEmpty())
                return; // "<v/>": a shared-string cell without a text
            bool ok = false;
            const qint64 index = digits.toLongLong(&ok);
            if (!ok || index < 0 || index >= qint64(reader.m_strings.size()))
                throw Error(
                    QStringLiteral("Die Arbeitsmappe \"%1\" ist beschädigt: die Zelle %2 im Blatt \"%3\" "
                                   "verweist auf einen Text, den es nicht gibt.")
                        .arg(reader.m_path, cellAddress(row, column, false), sheetName),
                    QStringLiteral("shared string index %1 of %2")
                        .arg(QStringView(value))
                        .arg(reader.m_strings.size()));
            if (reader.m_strings[size_t(index)].isEmpty())
                return;
            sink.shared(row, column, size_t(index));
            return;
        }

        // A number cell: its value as the cell's style shows it (a zero-padded text, a duration,
        // a date or the number); a value that is no number is kept as text.
        void storeNumber() {
            const QStringView v = QStringView(value).trimmed();
            if (v.isEmpty())
                return;
            bool ok = false;
            double number = 0;
            if (!plainDecimal(v, number))
                number = v.toDouble(&ok);
            else
                ok = true;
            if (!ok) {
                storeText(value);
                return;
            }
            const auto& styles = reader.m_styles;
            if (style < 0 || style >= int(styles.size())) {
                sink.number(row, column, number);
                return;
            }
            const CellStyle& format = styles[size_t(style)];
            if (format.padWidth > 0) {
                // A postal code kept as "01067", as the format shows it.
                const QString padded = zeroPaddedText(number, format.padWidth);
                if (!padded.isEmpty()) {
                    storeText(padded);
                    return;
                }
            }
            if (format.dateKind == DateKind::Duration && std::isfinite(number))
                storeText(durationText(number, format.code));
            else if (format.dateKind == DateKind::None)
                sink.number(row, column, number);
            else
                sink.value(row, column, dateFromSerial(number, format.dateKind, reader.m_base1904));
            return;
        }

        XlsxReader& reader;
        const QString& sheetName;
        CellSink& sink;
        int row = 0;
        int column = 0;
        CellKind kind = CellKind::Number;
        int style = 0;
        std::u16string value;
        std::u16string inlineText;
        bool haveValue = false;
        bool inValue = false;
        bool inInlineText = false;
        bool inCell = false;
        int phonetic = 0;
    };

    QString m_path;
    ProgressRelay m_progress;
    zip::ZipPackage m_zip;
    CellBudget m_budget;
    bool m_base1904 = false;
    std::vector<QString> m_strings;
    // Where the sheet being read keeps its copy of each shared string.
    struct SharedCopy {
        quint64 offset = 0;
        int sheet = 0; // the serial of the sheet that stored it; 0: none
    };
    std::vector<SharedCopy> m_sharedCopies;
    int m_sheetSerial = 0;
    std::vector<CellStyle> m_styles;
    qint64 m_maxSharedStrings = 10'000'000;
    std::vector<SheetPart> m_worksheetParts;
};

// The cells of one row as they stream past, handed over when the next row begins. Memory is that
// of one row: its own texts may have at most `maxRowText` characters together (a shared text is
// the table's and costs nothing here).
class RowSink final : public CellSink {
public:
    // Rows out of order (a row again, or a lower one): the pass cannot go on row by row.
    struct Disordered {};
    // The visitor ended the pass.
    struct Stopped {};

    // With `survey`, the rows carry their cells' columns only (the values stay empty): enough
    // for the used range and the order of the rows, without a copy of any text.
    RowSink(const std::vector<QString>& strings, const QString& path, const QString& sheet, qint64 maxRowText,
            const RowVisitor& visit, bool survey)
        : m_strings(strings), m_path(path), m_sheet(sheet), m_maxRowText(maxRowText), m_visit(visit),
          m_survey(survey) {}

    void number(int row, int column, double value) override {
        put(row, column, m_survey ? QVariant() : QVariant(value));
    }
    void text(int row, int column, QStringView text) override {
        at(row); // a new row starts its own count
        if (text.isEmpty()) {
            erase(column);
            return;
        }
        m_rowText += text.size();
        if (m_rowText > m_maxRowText)
            throw Error(
                QStringLiteral("Die Arbeitsmappe \"%1\" wird nicht gelesen: die Zeile %2 im Blatt \"%3\" "
                               "hat Texte mit zusammen mehr als %4 Zeichen.")
                    .arg(m_path)
                    .arg(row)
                    .arg(m_sheet, QLocale(QLocale::German).toString(m_maxRowText)),
                QStringLiteral("row text limit %1").arg(m_maxRowText));
        put(row, column, m_survey ? QVariant() : QVariant(text.toString()));
    }
    void shared(int row, int column, size_t index) override {
        put(row, column, m_survey ? QVariant() : QVariant(m_strings[index]));
    }
    void boolean(int row, int column, bool value) override { put(row, column, value); }
    void value(int row, int column, const QVariant& value) override {
        // The value as a sheet in memory gives it back.
        switch (value.typeId()) {
        case QMetaType::QDate:
            if (value.toDate().isValid())
                put(row, column, value);
            else
                eraseAt(row, column);
            return;
        case QMetaType::QDateTime: {
            const QDateTime dt = value.toDateTime();
            if (dt.isValid())
                put(row, column, QDateTime(dt.date(), dt.time()));
            else
                eraseAt(row, column);
            return;
        }
        case QMetaType::QTime:
            if (value.toTime().isValid())
                put(row, column, value);
            else
                eraseAt(row, column);
            return;
        case QMetaType::QString:
            text(row, column, *static_cast<const QString*>(value.constData()));
            return;
        default:
            put(row, column, value.toDouble());
        }
    }
    void error(int row, int column, const QString& code) override {
        at(row);
        m_row.errors.push_back({row, column, code});
    }

    // The last row, after the whole part.
    void finish() { flush(); }

private:
    void at(int row) {
        if (row == m_row.row)
            return;
        if (row < m_row.row || row <= m_lastRow)
            throw Disordered{};
        flush();
        m_row.row = row;
    }
    void put(int row, int column, QVariant value) {
        at(row);
        auto& cells = m_row.cells;
        if (cells.empty() || cells.back().column < column) {
            cells.push_back({column, std::move(value)});
            return;
        }
        // A cell again or out of order within its row: the later one counts, as in memory.
        auto c = std::lower_bound(cells.begin(), cells.end(), column,
                                  [](const SheetRow::Cell& a, int b) { return a.column < b; });
        if (c != cells.end() && c->column == column)
            c->value = std::move(value);
        else
            cells.insert(c, {column, std::move(value)});
    }
    void eraseAt(int row, int column) {
        at(row);
        erase(column);
    }
    void erase(int column) {
        auto& cells = m_row.cells;
        auto c = std::lower_bound(cells.begin(), cells.end(), column,
                                  [](const SheetRow::Cell& a, int b) { return a.column < b; });
        if (c != cells.end() && c->column == column)
            cells.erase(c);
    }
    void flush() {
        if (m_row.row > 0 && (!m_row.cells.empty() || !m_row.errors.empty()) && !m_visit(m_row))
            throw Stopped{};
        if (m_row.row > 0)
            m_lastRow = m_row.row;
        m_row.cells.clear();
        m_row.errors.clear();
        m_rowText = 0;
    }

    const std::vector<QString>& m_strings;
    const QString& m_path;
    const QString& m_sheet;
    qint64 m_maxRowText;
    const RowVisitor& m_visit;
    bool m_survey;
    SheetRow m_row;
    int m_lastRow = 0;
    qint64 m_rowText = 0;
};

// A pass over a large sheet on two threads: a reading thread inflates and scans the part and
// types its cells into rows, handed over in batches (a few hundred rows, or fewer when their own
// texts are long) through a short queue, while the calling thread gives each row to the visitor.
// Handing over whole batches, not single events, costs little; memory stays that of a few
// batches. The part's progress reports travel with the batches, so the caller hears of them on
// its own thread; a failure of the reading side reaches the caller after the rows read before it,
// and when the visitor ends the pass the reading thread is stopped and joined.
class RowPipe {
public:
    using Produce = std::function<void(const RowVisitor& deliver, const Progress& report)>;

    RowPipe(const RowVisitor& visit, const Progress& progress) : m_visit(visit), m_progress(progress) {}
    ~RowPipe() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        if (m_worker.joinable())
            m_worker.join();
    }
    RowPipe(const RowPipe&) = delete;
    RowPipe& operator=(const RowPipe&) = delete;

    void run(const Produce& produce) {
        m_worker = std::thread([this, produce] {
            std::exception_ptr failure;
            try {
                produce([this](const SheetRow& row) { return add(row); },
                        [this](qint64 done, qint64 total) { addReport(done, total); });
                flush();
            } catch (const Stopped&) {
            } catch (...) {
                failure = std::current_exception();
                // The rows read before the failure reach the caller before it, as on one thread.
                try {
                    flush();
                } catch (const Stopped&) {
                }
            }
            const std::lock_guard lock(m_mutex);
            m_failure = failure;
            m_ended = true;
            m_changed.notify_all();
        });
        for (;;) {
            Batch batch;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_full.empty() || m_ended; });
                if (m_full.empty()) {
                    if (m_failure)
                        std::rethrow_exception(m_failure);
                    return;
                }
                batch = std::move(m_full.front());
                m_full.pop_front();
            }
            m_changed.notify_all();
            for (const Item& item : batch) {
                if (item.report) {
                    if (m_progress)
                        m_progress(item.report->first, item.report->second);
                } else if (!m_visit(item.row)) {
                    return; // the destructor stops the reading thread
                }
            }
        }
    }

private:
    struct Stopped {};
    struct Item {
        SheetRow row;
        std::optional<std::pair<qint64, qint64>> report;
    };
    using Batch = std::vector<Item>;
    static constexpr size_t kBatchRows = 256;
    static constexpr qint64 kBatchChars = 1 << 20;
    static constexpr size_t kBatches = 4;

    bool add(const SheetRow& row) {
        qint64 chars = 0;
        for (const SheetRow::Cell& cell : row.cells)
            if (cell.value.typeId() == QMetaType::QString)
                chars += static_cast<const QString*>(cell.value.constData())->size();
        m_batch.push_back({row, std::nullopt});
        m_batchChars += chars;
        if (m_batch.size() >= kBatchRows || m_batchChars >= kBatchChars)
            flush();
        return true;
    }
    void addReport(qint64 done, qint64 total) {
        m_batch.push_back({SheetRow{}, std::make_pair(done, total)});
    }
    void flush() {
        if (m_batch.empty())
            return;
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stopped || m_full.size() < kBatches; });
        if (m_stopped)
            throw Stopped{};
        m_full.push_back(std::move(m_batch));
        m_batch = {};
        m_batchChars = 0;
        lock.unlock();
        m_changed.notify_all();
    }

    const RowVisitor& m_visit;
    const Progress& m_progress;
    Batch m_batch; // filled by the reading thread
    qint64 m_batchChars = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_full;
    bool m_stopped = false;
    bool m_ended = false;
    std::exception_ptr m_failure;
    std::thread m_worker;
};

class XlsxRowWorkbook;

// A worksheet of an .xlsx read from its part on every pass. The first pass (usedRange, also
// made before any other) learns whether the rows come in order, as every spreadsheet program
// writes them; a part whose rows do not is read once into memory, with the read limits, and
// every pass walks that copy, so that each pass gives the rows a sheet in memory gives.
class XlsxSheetRows final : public SheetRows {
public:
    XlsxSheetRows(XlsxRowWorkbook& book, Worksheet& sheet, const QString& part)
        : m_book(book), m_sheet(sheet), m_part(part) {}
    const QString& name() const override { return m_sheet.name(); }
    bool isHidden() const override { return m_sheet.isHidden(); }
    CellRange usedRange() const override;
    CellRange expectedUsedRange() const override;
    bool usedRangeUnconfirmed() const override { return m_declared.has_value() && !m_surveyed; }
    void confirmUsedRange() const override;
    void forEachRow(const RowVisitor& visit) const override;

protected:
    const ReadLimits& limits() const override;
    const QString& filePath() const override;

private:
    // Returns false when the rows were out of order.
    bool stream(const RowVisitor& visit, bool survey) const;
    // A pass while the declared range is unconfirmed: no survey before it; the pass checks the
    // order and the used range itself.
    void forEachRowDeclared(const RowVisitor& visit) const;
    // The declared range is no longer used: later passes survey as before.
    void dropDeclared() const;

    XlsxRowWorkbook& m_book;
    Worksheet& m_sheet; // the workbook's entry; it receives the cells only when they are out of order
    QString m_part;
    mutable bool m_surveyed = false;
    mutable bool m_inMemory = false;
    mutable CellRange m_used;
    mutable bool m_declaredRead = false;         // the part's <dimension> was looked for
    mutable std::optional<CellRange> m_declared; // handed out by expectedUsedRange, unconfirmed
};

class XlsxRowWorkbook final : public RowWorkbook {
public:
    XlsxRowWorkbook(const QString& path, const ReadLimits& limits)
        : m_limits(forwarding(limits)), m_progress(limits.progress), m_reader(path, m_limits),
          m_book(m_reader.read(false)), m_relay([this](qint64 done, qint64 total) {
              if (m_divert)
                  m_divert(done, total);
              else if (m_progress)
                  m_progress(done, total);
          }),
          // The sheet parts are streamed and never held: no limit on their size.
          m_sheets(path, zip::excelWorkbook(),
                   {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()},
                   m_relay.forPackage()) {
        for (int i = 1; i <= m_book.worksheetCount(); ++i) {
            Worksheet& sheet = m_book.worksheet(i);
            const auto& parts = m_reader.sheetParts();
            const auto part = std::find_if(parts.begin(), parts.end(),
                                           [&](const XlsxReader::SheetPart& p) { return p.sheet == &sheet; });
            if (part != parts.end())
                m_rows.push_back(std::make_unique<XlsxSheetRows>(*this, sheet, part->part));
            else
                m_rows.push_back(rowsOf(sheet, m_limits, path));
        }
    }

    int worksheetCount() const override { return int(m_rows.size()); }
    const SheetRows& worksheet(int position) const override {
        m_book.worksheet(position); // the workbook's message for a position it lacks
        return *m_rows[size_t(position - 1)];
    }
    const SheetRows& worksheet(const QString& name) const override {
        const Worksheet& sheet = m_book.worksheet(name);
        for (int i = 1; i <= m_book.worksheetCount(); ++i)
            if (&m_book.worksheet(i) == &sheet)
                return *m_rows[size_t(i - 1)];
        return *m_rows.front(); // not reached
    }
    int defaultWorksheetPosition() const override { return m_book.defaultWorksheetPosition(); }
    void setProgress(Progress progress) override { m_progress = std::move(progress); }

    const ReadLimits& limits() const { return m_limits; }
    const QString& path() const { return m_reader.path(); }

    void stream(const QString& part, const QString& sheetName, const RowVisitor& visit, bool survey) {
        auto read = [&](const RowVisitor& deliver) {
            RowSink sink(m_reader.sharedStrings(), m_reader.path(), sheetName, m_limits.maxTextChars, deliver,
                         survey);
            try {
                m_reader.streamSheet(m_sheets, m_relay, part, sheetName, sink);
                sink.finish();
            } catch (const RowSink::Stopped&) {
            }
        };
        // A pass that hands its rows to work of its own (the transfer) reads a large part on a
        // second thread; the survey has nothing to overlap with.
        if (survey || !worthReadingAhead(part)) {
            read(visit);
            return;
        }
        RowPipe pipe(visit, m_progress);
        pipe.run([&](const RowVisitor& deliver, const Progress& report) {
            m_divert = report;
            const auto restore = qScopeGuard([this] { m_divert = nullptr; });
            read(deliver);
        });
    }
    void load(const QString& part, Worksheet& sheet) { m_reader.readSheetData(part, sheet); }

    // The range a sheet part declares in its <dimension> element (before its rows), read from the
    // first bytes of the part; none when it has none or it cannot be read.
    std::optional<CellRange> declaredRange(const QString& part) {
        struct Head final : FastXmlScanner::Handler {
            struct Done {};
            std::optional<CellRange> range;
            void startElement(std::string_view name, const FastXmlScanner::Attributes& attrs) override {
                if (named(name, "dimension")) {
                    const std::string_view ref = FastXmlScanner::find(attrs, "ref");
                    const QString text = QString::fromUtf8(ref.data(), qsizetype(ref.size()));
                    const qsizetype colon = text.indexOf(u':');
                    CellRange r;
                    const bool ok =
                        colon < 0
                            ? parseCellAddress(text, r.firstRow, r.firstColumn) &&
                                  parseCellAddress(text, r.lastRow, r.lastColumn)
                            : parseCellAddress(QStringView(text).left(colon), r.firstRow, r.firstColumn) &&
                                  parseCellAddress(QStringView(text).mid(colon + 1), r.lastRow, r.lastColumn);
                    if (ok && r.firstRow <= r.lastRow && r.firstColumn <= r.lastColumn)
                        range = r;
                    throw Done{};
                }
                if (named(name, "sheetData"))
                    throw Done{};
            }
            void endElement(std::string_view) override {}
            void text(std::string_view) override {}
            void cdata(std::string_view) override {}
        };
        Head head;
        try {
            streamFastXml(m_sheets, part, head, m_relay);
        } catch (const Head::Done&) {
        } catch (...) {
            return std::nullopt; // the passes over the part meet the failure and report it
        }
        return head.range;
    }

private:
    bool worthReadingAhead(const QString& part) const {
        const qint64 index = m_sheets.indexOf(part);
        zip_stat_t stat;
        zip_stat_init(&stat);
        return index >= 0 && zip_stat_index(m_sheets.handle(), zip_uint64_t(index), 0, &stat) == 0 &&
               (stat.valid & ZIP_STAT_SIZE) && stat.size >= kReadAheadBytes;
    }
    static constexpr zip_uint64_t kReadAheadBytes = 4 * 1024 * 1024;

    // The limits with a progress report that follows setProgress.
    ReadLimits forwarding(ReadLimits limits) {
        limits.progress = [this](qint64 done, qint64 total) {
            if (m_progress)
                m_progress(done, total);
        };
        return limits;
    }

    ReadLimits m_limits;
    Progress m_progress;
    // While a pass reads on a second thread, the reports of the sheet package go to its queue.
    Progress m_divert;
    XlsxReader m_reader;
    Workbook m_book;
    ProgressRelay m_relay;
    zip::ZipPackage m_sheets;
    std::vector<std::unique_ptr<SheetRows>> m_rows;
};

const ReadLimits& XlsxSheetRows::limits() const {
    return m_book.limits();
}

const QString& XlsxSheetRows::filePath() const {
    return m_book.path();
}

bool XlsxSheetRows::stream(const RowVisitor& visit, bool survey) const {
    try {
        m_book.stream(m_part, m_sheet.name(), visit, survey);
        return true;
    } catch (const RowSink::Disordered&) {
        return false;
    }
}

CellRange XlsxSheetRows::usedRange() const {
    if (m_surveyed)
        return m_inMemory ? m_sheet.usedRange() : m_used;
    bool any = false;
    CellRange used;
    const RowVisitor survey = [&](const SheetRow& row) {
        if (row.cells.empty())
            return true;
        if (!any) {
            used = {row.row, row.cells.front().column, row.row, row.cells.back().column};
            any = true;
        }
        used.lastRow = row.row;
        used.firstColumn = std::min(used.firstColumn, row.cells.front().column);
        used.lastColumn = std::max(used.lastColumn, row.cells.back().column);
        return true;
    };
    const bool ordered = stream(survey, true);
    if (!ordered) {
        m_book.load(m_part, m_sheet);
        m_inMemory = true;
    }
    m_used = any ? used : CellRange{};
    m_surveyed = true;
    return m_inMemory ? m_sheet.usedRange() : m_used;
}

CellRange XlsxSheetRows::expectedUsedRange() const {
    if (m_surveyed)
        return usedRange();
    if (!m_declaredRead) {
        m_declaredRead = true;
        m_declared = m_book.declaredRange(m_part);
    }
    return m_declared ? *m_declared : usedRange();
}

void XlsxSheetRows::dropDeclared() const {
    m_declared.reset();
}

void XlsxSheetRows::confirmUsedRange() const {
    if (!usedRangeUnconfirmed())
        return;
    const CellRange declared = *m_declared;
    dropDeclared();
    if (usedRange() != declared)
        throw UsedRangeChanged{};
}

void XlsxSheetRows::forEachRowDeclared(const RowVisitor& visit) const {
    bool any = false;
    bool stopped = false;
    CellRange seen;
    const RowVisitor watch = [&](const SheetRow& row) {
        if (!row.cells.empty()) {
            if (!any) {
                seen = {row.row, row.cells.front().column, row.row, row.cells.back().column};
                any = true;
            }
            seen.lastRow = row.row;
            seen.firstColumn = std::min(seen.firstColumn, row.cells.front().column);
            seen.lastColumn = std::max(seen.lastColumn, row.cells.back().column);
        }
        if (!visit(row)) {
            stopped = true;
            return false;
        }
        return true;
    };
    bool ordered = false;
    try {
        ordered = stream(watch, false);
    } catch (...) {
        // Whatever failed is met again, as before, by the passes made from the used range.
        dropDeclared();
        throw UsedRangeChanged{};
    }
    if (!ordered) {
        dropDeclared();
        throw UsedRangeChanged{};
    }
    if (stopped)
        return;
    // A whole pass in order: its rows give the used range, as the survey would.
    const CellRange declared = *m_declared;
    dropDeclared();
    m_used = any ? seen : CellRange{};
    m_surveyed = true;
    if (m_used != declared)
        throw UsedRangeChanged{};
}

void XlsxSheetRows::forEachRow(const RowVisitor& visit) const {
    if (usedRangeUnconfirmed()) {
        forEachRowDeclared(visit);
        return;
    }
    usedRange();
    if (m_inMemory) {
        m_sheet.forEachRow(visit);
        return;
    }
    if (!stream(visit, false))
        throw Error(
            QStringLiteral("Die Arbeitsmappe \"%1\" wurde seit dem Öffnen verändert. Bitte öffnen Sie "
                           "sie erneut.")
                .arg(m_book.path()),
            QStringLiteral("rows out of order in a later pass over %1").arg(m_part));
}

} // namespace

std::unique_ptr<RowWorkbook> openXlsxRows(const QString& path, const ReadLimits& limits) {
    return std::make_unique<XlsxRowWorkbook>(path, limits);
}

// The reader lives only for this call. Each sheet holds its own copy of the characters it shows,
// so the returned workbook does not depend on the reader's tables.
Workbook readXlsx(const QString& path, const ReadLimits& limits) {
    return XlsxReader(path, limits).read();
}

} // namespace platform::sheet
