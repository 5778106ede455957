#include "platform/core/Error.h"
#include "platform/spreadsheet/FormatReaders.h"
#include "platform/spreadsheet/ReaderSupport.h"
#include "platform/spreadsheet/ZipArchive.h"

#include <QDateTime>
#include <QHash>
#include <QTime>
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

class XlsxReader {
public:
    XlsxReader(const QString& path, const ReadLimits& limits)
        : m_path(path), m_zip(path, limits.maxEntryBytes, limits.progress), m_budget(path, limits.maxCells) {}

    Workbook read() {
        const QString workbookPart = findWorkbookPart();
        pugi::xml_document doc;
        parseDom(workbookPart, doc);
        const pugi::xml_node workbook = child(doc, "workbook");
        if (!workbook)
            m_zip.damaged(workbookPart, QStringLiteral("no workbook element"));
        m_base1904 = child(workbook, "workbookPr").attribute("date1904").as_bool();

        const auto rels = readRelationships(workbookPart);
        for (const auto& rel : rels) {
            if (rel.type.endsWith(u"/sharedStrings"))
                readSharedStrings(rel.target);
            else if (rel.type.endsWith(u"/styles"))
                readStyles(rel.target);
        }

        Workbook book;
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
            if (kind == SheetKind::Worksheet && m_zip.contains(rel->target))
                readSheetData(rel->target, target);
        }
        if (book.worksheetCount() == 0)
            throw Error(QStringLiteral("Die Arbeitsmappe \"%1\" enthält kein Tabellenblatt.").arg(m_path),
                        QStringLiteral("no worksheet in %1").arg(workbookPart));
        return book;
    }

private:
    QString findWorkbookPart() {
        if (m_zip.contains(QStringLiteral("_rels/.rels"))) {
            for (const auto& rel : readRelationships(QString()))
                if (rel.type.endsWith(u"/officeDocument") && m_zip.contains(rel.target))
                    return rel.target;
        }
        if (m_zip.contains(QStringLiteral("xl/workbook.xml")))
            return QStringLiteral("xl/workbook.xml");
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
        for (pugi::xml_node xf : child(styles, "cellXfs").children()) {
            if (std::strcmp(localName(xf.name()), "xf") != 0)
                continue;
            const int id = xf.attribute("numFmtId").as_int();
            m_styleDateKind.push_back(
                dateKindOfFormat(customCodes.contains(id) ? -1 : id, customCodes.value(id)));
        }
    }

    // Shared strings are streamed as well: Excel's own files keep every text of a large sheet here.
    void readSharedStrings(const QString& part) {
        if (!m_zip.contains(part))
            return;
        SharedStringsHandler handler(m_strings, m_maxSharedStrings);
        m_zip.streamFastXml(part, handler);
        if (handler.overflow)
            m_zip.damaged(part, QStringLiteral("too many shared strings"));
    }

    void readSheetData(const QString& part, Worksheet& sheet) {
        SheetHandler handler(*this, sheet);
        m_zip.streamFastXml(part, handler);
    }

    struct SharedStringsHandler final : FastXmlScanner::Handler {
        SharedStringsHandler(std::vector<QString>& strings, qint64 max) : strings(strings), max(max) {}
        void startElement(std::string_view name, const FastXmlScanner::Attributes&) override {
            if (name == "si") {
                inItem = true;
                current.resize(0);
            } else if (name == "rPh") {
                ++phonetic;
            } else if (name == "t") {
                inText = inItem && phonetic == 0;
            }
        }
        void endElement(std::string_view name) override {
            if (name == "si") {
                inItem = false;
                if (qint64(strings.size()) >= max)
                    overflow = true;
                else
                    strings.push_back(current.contains(u"_x") ? decodeXmlEscapes(current) : QString(current));
            } else if (name == "rPh") {
                --phonetic;
            } else if (name == "t") {
                inText = false;
            }
        }
        void text(std::string_view raw) override {
            if (inText)
                FastXmlScanner::appendDecoded(current, raw);
        }
        void cdata(std::string_view plain) override {
            if (inText)
                FastXmlScanner::appendUtf8(current, plain);
        }
        std::vector<QString>& strings;
        qint64 max;
        QString current;
        int phonetic = 0;
        bool inText = false;
        bool inItem = false;
        bool overflow = false;
    };

    enum class CellKind { Number, Shared, Inline, Formula, Error, Bool, Date };

    // Reads one worksheet's cells as they stream past.
    struct SheetHandler final : FastXmlScanner::Handler {
        SheetHandler(XlsxReader& reader, Worksheet& sheet) : reader(reader), sheet(sheet) {}

        void startElement(std::string_view name, const FastXmlScanner::Attributes& attrs) override {
            if (name == "c") {
                startCell(attrs);
            } else if (!inCell) {
                if (name == "row")
                    startRow(attrs);
            } else if (name == "v") {
                inValue = true;
                haveValue = true;
            } else if (name == "is") {
                haveValue = true;
            } else if (name == "rPh") {
                ++phonetic;
            } else if (name == "t" && phonetic == 0) {
                inInlineText = true;
            }
        }

        void endElement(std::string_view name) override {
            if (name == "c") {
                if (haveValue)
                    storeCell();
                inCell = false;
            } else if (name == "v") {
                inValue = false;
            } else if (name == "t") {
                inInlineText = false;
            } else if (name == "rPh") {
                --phonetic;
            }
        }

        void text(std::string_view raw) override {
            if (inValue)
                FastXmlScanner::appendDecoded(value, raw);
            else if (inInlineText)
                FastXmlScanner::appendDecoded(inlineText, raw);
        }

        void cdata(std::string_view plain) override {
            if (inValue)
                FastXmlScanner::appendUtf8(value, plain);
            else if (inInlineText)
                FastXmlScanner::appendUtf8(inlineText, plain);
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
            const std::string_view ref = FastXmlScanner::find(attrs, "r");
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
            const std::string_view t = FastXmlScanner::find(attrs, "t");
            kind = t.empty() || t == "n" ? CellKind::Number
                   : t == "s"            ? CellKind::Shared
                   : t == "inlineStr"    ? CellKind::Inline
                   : t == "b"            ? CellKind::Bool
                   : t == "e"            ? CellKind::Error
                   : t == "d"            ? CellKind::Date
                                         : CellKind::Formula;
            const std::string_view s = FastXmlScanner::find(attrs, "s");
            style = 0;
            if (!s.empty() && !parseNumber(s, style))
                style = 0;
            // resize(0) keeps the buffers, so no cell pays for a new allocation.
            value.resize(0);
            inlineText.resize(0);
            haveValue = false;
            inCell = true;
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
                bool ok = false;
                const qint64 index = QStringView(value).trimmed().toLongLong(&ok);
                if (!ok || index < 0 || index >= qint64(reader.m_strings.size()))
                    throw Error(
                        QStringLiteral("Die Arbeitsmappe \"%1\" ist beschädigt: die Zelle %2 im Blatt \"%3\" "
                                       "verweist auf einen Text, den es nicht gibt.")
                            .arg(reader.m_path, cellAddress(row, column, false), sheet.name()),
                        QStringLiteral("shared string index %1 of %2")
                            .arg(value)
                            .arg(reader.m_strings.size()));
                const QString& text = reader.m_strings[size_t(index)];
                if (text.isEmpty())
                    return;
                reader.m_budget.take();
                sheet.storeText(row, column, text);
                return;
            }
            case CellKind::Inline:
            case CellKind::Formula:
            case CellKind::Error: {
                const QString& text = kind == CellKind::Inline ? inlineText : value;
                if (text.isEmpty())
                    return;
                reader.m_budget.take();
                if (text.contains(u"_x"))
                    sheet.storeText(row, column, decodeXmlEscapes(text));
                else
                    sheet.storeText(row, column, text);
                return;
            }
            case CellKind::Bool: {
                const QStringView v = QStringView(value).trimmed();
                reader.m_budget.take();
                sheet.storeBool(row, column, v == u"1" || v == u"true");
                return;
            }
            case CellKind::Date: {
                const QDateTime dt = QDateTime::fromString(value.trimmed(), Qt::ISODateWithMs);
                reader.m_budget.take();
                if (dt.isValid())
                    sheet.storeValue(row, column,
                                     dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt));
                else
                    sheet.storeText(row, column, value);
                return;
            }
            case CellKind::Number: {
                bool ok = false;
                const QStringView v = QStringView(value).trimmed();
                const double number = v.toDouble(&ok);
                if (v.isEmpty())
                    return;
                reader.m_budget.take();
                if (!ok) {
                    sheet.storeText(row, column, value);
                    return;
                }
                const auto& kinds = reader.m_styleDateKind;
                const DateKind dateKind =
                    style >= 0 && style < int(kinds.size()) ? kinds[size_t(style)] : DateKind::None;
                if (dateKind == DateKind::None)
                    sheet.storeNumber(row, column, number);
                else
                    sheet.storeValue(row, column, dateFromSerial(number, dateKind, reader.m_base1904));
                return;
            }
            }
        }

        XlsxReader& reader;
        Worksheet& sheet;
        int row = 0;
        int column = 0;
        CellKind kind = CellKind::Number;
        int style = 0;
        QString value;
        QString inlineText;
        bool haveValue = false;
        bool inValue = false;
        bool inInlineText = false;
        bool inCell = false;
        int phonetic = 0;
    };

    QString m_path;
    ZipArchive m_zip;
    CellBudget m_budget;
    bool m_base1904 = false;
    std::vector<QString> m_strings;
    std::vector<DateKind> m_styleDateKind;
    qint64 m_maxSharedStrings = 10'000'000;
};

} // namespace

Workbook readXlsx(const QString& path, const ReadLimits& limits) {
    return XlsxReader(path, limits).read();
}

} // namespace platform::sheet
