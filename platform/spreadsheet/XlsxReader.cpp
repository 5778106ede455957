#include "platform/core/Error.h"
#include "platform/spreadsheet/FormatReaders.h"
#include "platform/spreadsheet/ReaderSupport.h"
#include "platform/spreadsheet/ZipArchive.h"

#include <QDateTime>
#include <QHash>
#include <QXmlStreamReader>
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
        : m_path(path), m_zip(path, limits.maxEntryBytes), m_budget(path, limits.maxCells) {}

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
        QString current;
        int depthInPhonetic = 0;
        bool inText = false;
        bool inItem = false;
        m_zip.streamXml(part, [&](QXmlStreamReader& xml) {
            switch (xml.tokenType()) {
            case QXmlStreamReader::StartElement: {
                const QStringView name = xml.name();
                if (name == u"si") {
                    inItem = true;
                    current.clear();
                } else if (name == u"rPh") {
                    ++depthInPhonetic;
                } else if (name == u"t") {
                    inText = inItem && depthInPhonetic == 0;
                }
                break;
            }
            case QXmlStreamReader::EndElement: {
                const QStringView name = xml.name();
                if (name == u"si") {
                    inItem = false;
                    m_strings.push_back(current.contains(u"_x") ? decodeXmlEscapes(current) : current);
                    if (qint64(m_strings.size()) > m_maxSharedStrings)
                        m_zip.damaged(part, QStringLiteral("too many shared strings"));
                } else if (name == u"rPh") {
                    --depthInPhonetic;
                } else if (name == u"t") {
                    inText = false;
                }
                break;
            }
            case QXmlStreamReader::Characters:
                if (inText)
                    current += xml.text();
                break;
            default:
                break;
            }
        });
    }

    void readSheetData(const QString& part, Worksheet& sheet) {
        int row = 0;
        int column = 0;
        QString type;
        int style = 0;
        QString value;
        QString inlineText;
        bool haveValue = false;
        bool inValue = false;
        bool inInlineText = false;
        bool inCell = false;
        int phonetic = 0;

        auto storeCell = [&] {
            if (!haveValue)
                return;
            if (type == u"s") {
                bool ok = false;
                const qint64 index = value.trimmed().toLongLong(&ok);
                if (!ok || index < 0 || index >= qint64(m_strings.size()))
                    throw Error(
                        QStringLiteral("Die Arbeitsmappe \"%1\" ist beschädigt: die Zelle %2 im Blatt \"%3\" "
                                       "verweist auf einen Text, den es nicht gibt.")
                            .arg(m_path, cellAddress(row, column, false), sheet.name()),
                        QStringLiteral("shared string index %1 of %2").arg(value).arg(m_strings.size()));
                if (m_strings[size_t(index)].isEmpty())
                    return;
                m_budget.take();
                sheet.storeText(row, column, m_strings[size_t(index)]);
            } else if (type == u"inlineStr" || type == u"str" || type == u"e") {
                QString text = type == u"inlineStr" ? inlineText : value;
                if (text.contains(u"_x"))
                    text = decodeXmlEscapes(text);
                if (text.isEmpty())
                    return;
                m_budget.take();
                sheet.storeText(row, column, text);
            } else if (type == u"b") {
                m_budget.take();
                sheet.storeBool(row, column, value.trimmed() == u"1" || value.trimmed() == u"true");
            } else if (type == u"d") {
                const QDateTime dt = QDateTime::fromString(value.trimmed(), Qt::ISODateWithMs);
                m_budget.take();
                if (dt.isValid())
                    sheet.storeValue(row, column,
                                     dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt));
                else
                    sheet.storeText(row, column, value);
            } else {
                bool ok = false;
                const double number = QStringView(value).trimmed().toDouble(&ok);
                if (!ok) {
                    if (value.trimmed().isEmpty())
                        return;
                    m_budget.take();
                    sheet.storeText(row, column, value);
                    return;
                }
                m_budget.take();
                const DateKind kind = style >= 0 && style < int(m_styleDateKind.size())
                                          ? m_styleDateKind[size_t(style)]
                                          : DateKind::None;
                if (kind == DateKind::None)
                    sheet.storeNumber(row, column, number);
                else
                    sheet.storeValue(row, column, dateFromSerial(number, kind, m_base1904));
            }
        };

        m_zip.streamXml(part, [&](QXmlStreamReader& xml) {
            switch (xml.tokenType()) {
            case QXmlStreamReader::StartElement: {
                const QStringView name = xml.name();
                if (name == u"c") {
                    const QXmlStreamAttributes attrs = xml.attributes();
                    const QStringView ref = attrs.value(QLatin1StringView("r"));
                    int r = row, c = column + 1;
                    if (!ref.isEmpty() && !parseCellAddress(ref, r, c))
                        failBadCellReference(m_path, sheet.name(), ref.toString());
                    if (ref.isEmpty() && c > kMaxColumns)
                        failBadCellReference(m_path, sheet.name(), cellAddress(r, c, false));
                    row = r;
                    column = c;
                    type = attrs.value(QLatin1StringView("t")).toString();
                    style = attrs.hasAttribute(QLatin1StringView("s"))
                                ? attrs.value(QLatin1StringView("s")).toInt()
                                : 0;
                    value.clear();
                    inlineText.clear();
                    haveValue = false;
                    inCell = true;
                } else if (name == u"v" && inCell) {
                    inValue = true;
                    haveValue = true;
                } else if (name == u"is" && inCell) {
                    haveValue = true;
                } else if (name == u"t" && inCell && phonetic == 0) {
                    inInlineText = true;
                } else if (name == u"rPh") {
                    ++phonetic;
                } else if (name == u"row") {
                    const QStringView r = xml.attributes().value(QLatin1StringView("r"));
                    int next = r.isEmpty() ? row + 1 : r.toInt();
                    if (next < 1 || next > kMaxRows)
                        failBadCellReference(m_path, sheet.name(), QStringLiteral("Zeile ") + r.toString());
                    row = next;
                    column = 0;
                }
                break;
            }
            case QXmlStreamReader::EndElement: {
                const QStringView name = xml.name();
                if (name == u"c") {
                    storeCell();
                    inCell = false;
                } else if (name == u"v") {
                    inValue = false;
                } else if (name == u"t") {
                    inInlineText = false;
                } else if (name == u"rPh") {
                    --phonetic;
                }
                break;
            }
            case QXmlStreamReader::Characters:
                if (inValue)
                    value += xml.text();
                else if (inInlineText)
                    inlineText += xml.text();
                break;
            default:
                break;
            }
        });
    }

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
