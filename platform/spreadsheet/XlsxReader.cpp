#include "platform/core/Error.h"
#include "platform/spreadsheet/FormatReaders.h"
#include "platform/spreadsheet/PackageXml.h"
#include "platform/spreadsheet/ReaderSupport.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QTime>
#include <charconv>
#include <cmath>
#include <cstring>
#include <pugixml.hpp>
#include <vector>

namespace platform::sheet {

namespace {

struct Relationship {
    QString type;
    QString target; // part name inside the package, without a leading "/"
};

// "xl/worksheets/../media/x" -> "xl/media/x".
QString normalizePart(const QString& path) {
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

QString folderOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

QString relsPartOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

// The local part of an XML name ("r:id" -> "id").
const char* localName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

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

class XlsxReader {
public:
    XlsxReader(const QString& path, const ReadLimits& limits)
        : m_path(path), m_progress(limits.progress),
          m_zip(path, zip::excelWorkbook(), {limits.maxEntryBytes, limits.maxWorkbookBytes},
                m_progress.forPackage()),
          m_budget(path, limits.maxCells, limits.maxTextChars) {}

    Workbook read() {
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
                readSheetData(rel->target, target);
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
    QString findWorkbookPart() {
        QString part;
        if (m_zip.contains(QStringLiteral("_rels/.rels"))) {
            for (const auto& rel : readRelationships(QString()))
                if (part.isEmpty() && rel.type.endsWith(u"/officeDocument") && m_zip.contains(rel.target))
                    part = rel.target;
        }
        if (part.isEmpty() && m_zip.contains(QStringLiteral("xl/workbook.xml")))
            part = QStringLiteral("xl/workbook.xml");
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
        if (!m_zip.contains(relsPart))
            return rels;
        pugi::xml_document doc;
        parseDom(relsPart, doc);
        for (pugi::xml_node rel : child(doc, "Relationships").children()) {
            if (std::strcmp(localName(rel.name()), "Relationship") != 0)
                continue;
            if (QLatin1StringView(rel.attribute("TargetMode").value()) == QLatin1StringView("External"))
                continue;
            QString target = QString::fromUtf8(rel.attribute("Target").value());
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

    void readSheetData(const QString& part, Worksheet& sheet) {
        SheetHandler handler(*this, sheet);
        streamFastXml(m_zip, part, handler, m_progress);
    }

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

    enum class CellKind { Number, Shared, Inline, Formula, Error, Bool, Date };

    // What a cell style's number format does to a number.
    struct CellStyle {
        DateKind dateKind = DateKind::None;
        int padWidth = 0; // "00000": the number is kept as its zero-padded text
        QString code;     // the custom format code (durations show seconds only when it has them)
    };

    // Reads one worksheet's cells as they stream past.
    struct SheetHandler final : FastXmlScanner::Handler {
        SheetHandler(XlsxReader& owner, Worksheet& target) : reader(owner), sheet(target) {}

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
                        .arg(cellAddress(std::max(row, 1), std::max(column, 1), false), sheet.name()));
        }

        void storeText(QStringView text) {
            reader.m_budget.takeText(text.size());
            sheet.storeText(row, column, text);
        }

        void startRow(const FastXmlScanner::Attributes& attrs) {
            const std::string_view r = FastXmlScanner::find(attrs, "r");
            int next = row + 1;
            if (!r.empty() && (!parseNumber(r, next) || next < 1 || next > kMaxRows))
                failBadCellReference(reader.m_path, sheet.name(),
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
                    failBadCellReference(reader.m_path, sheet.name(),
                                         QString::fromUtf8(ref.data(), ref.size()));
                row = r;
                column = c;
            } else if (++column > kMaxColumns || row < 1) {
                failBadCellReference(reader.m_path, sheet.name(),
                                     cellAddress(std::max(row, 1), column, false));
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

        static bool parseReference(std::string_view ref, int& r, int& c) {
            size_t i = 0;
            if (i < ref.size() && ref[i] == '$')
                ++i;
            int col = 0;
            const size_t lettersStart = i;
            for (; i < ref.size(); ++i) {
                const char ch = ref[i] & ~0x20; // upper case
                if (ch < 'A' || ch > 'Z')
                    break;
                col = col * 26 + (ch - 'A' + 1);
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
            case CellKind::Shared: {
                const QStringView digits = QStringView(value).trimmed();
                if (digits.isEmpty())
                    return; // "<v/>": a shared-string cell without a text
                bool ok = false;
                const qint64 index = digits.toLongLong(&ok);
                if (!ok || index < 0 || index >= qint64(reader.m_strings.size()))
                    throw Error(
                        QStringLiteral("Die Arbeitsmappe \"%1\" ist beschädigt: die Zelle %2 im Blatt \"%3\" "
                                       "verweist auf einen Text, den es nicht gibt.")
                            .arg(reader.m_path, cellAddress(row, column, false), sheet.name()),
                        QStringLiteral("shared string index %1 of %2")
                            .arg(QStringView(value))
                            .arg(reader.m_strings.size()));
                const QString& text = reader.m_strings[size_t(index)];
                if (text.isEmpty())
                    return;
                reader.m_budget.take();
                // Every cell that shows the same shared string refers to one copy in the sheet.
                // The table is the workbook's (made once, not per sheet); an entry is valid for
                // the sheet that filled it.
                auto& copies = reader.m_sharedCopies;
                if (copies.empty())
                    copies.resize(reader.m_strings.size());
                SharedCopy& copy = copies[size_t(index)];
                if (copy.sheet != sheetSerial) {
                    reader.m_budget.takeText(text.size());
                    copy.offset = sheet.storeText(row, column, text).offset;
                    copy.sheet = sheetSerial;
                } else {
                    sheet.storeTextRef(row, column, {copy.offset, quint32(text.size())});
                }
                return;
            }
            case CellKind::Error: {
                // An error value (#DIV/0!, #NV, ...) is no cell content: the cell stays empty
                // and is noted, so that an import can name it.
                const QString code = QStringView(value).trimmed().toString();
                if (code.isEmpty())
                    return;
                reader.m_budget.take();
                sheet.noteErrorCell(row, column, code);
                return;
            }
            case CellKind::Inline:
            case CellKind::Formula: {
                const QStringView text = kind == CellKind::Inline ? inlineText : value;
                if (text.isEmpty())
                    return;
                reader.m_budget.take();
                if (mayHoldEscapes(text))
                    storeText(decodeXmlEscapes(text.toString()));
                else
                    storeText(text);
                return;
            }
            case CellKind::Bool: {
                const QStringView v = QStringView(value).trimmed();
                reader.m_budget.take();
                sheet.storeBool(row, column, v == u"1" || v == u"true");
                return;
            }
            case CellKind::Date: {
                const QDateTime dt =
                    QDateTime::fromString(QStringView(value).trimmed().toString(), Qt::ISODateWithMs);
                reader.m_budget.take();
                if (dt.isValid())
                    sheet.storeValue(row, column,
                                     dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt));
                else
                    storeText(value);
                return;
            }
            case CellKind::Number: {
                const QStringView v = QStringView(value).trimmed();
                if (v.isEmpty())
                    return;
                bool ok = false;
                double number = 0;
                if (!plainDecimal(v, number))
                    number = v.toDouble(&ok);
                else
                    ok = true;
                reader.m_budget.take();
                if (!ok) {
                    storeText(value);
                    return;
                }
                const auto& styles = reader.m_styles;
                if (style < 0 || style >= int(styles.size())) {
                    sheet.storeNumber(row, column, number);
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
                    sheet.storeNumber(row, column, number);
                else
                    sheet.storeValue(row, column, dateFromSerial(number, format.dateKind, reader.m_base1904));
                return;
            }
            }
        }

        XlsxReader& reader;
        Worksheet& sheet;
        const int sheetSerial = ++reader.m_sheetSerial;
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
};

} // namespace

Workbook readXlsx(const QString& path, const ReadLimits& limits) {
    return XlsxReader(path, limits).read();
}

} // namespace platform::sheet
