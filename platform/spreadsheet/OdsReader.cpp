#include "platform/core/Error.h"
#include "platform/spreadsheet/FormatReaders.h"
#include "platform/spreadsheet/ReaderSupport.h"
#include "platform/spreadsheet/ZipArchive.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <QXmlStreamReader>
#include <vector>

namespace platform::sheet {

namespace {

const QString kTableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kOfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kTextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");

// "PT13H45M00S" (a time of day or a duration) as milliseconds; -1 when unreadable.
qint64 durationMsecs(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral(R"(^(-)?P(?:(\d+)D)?T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+(?:\.\d+)?)S)?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return -1;
    const double msecs =
        ((m.captured(2).toDouble() * 24 + m.captured(3).toDouble()) * 60 + m.captured(4).toDouble()) * 60000 +
        m.captured(5).toDouble() * 1000;
    return m.captured(1).isEmpty() ? qint64(msecs + 0.5) : -1;
}

int repeatOf(const QXmlStreamAttributes& attrs, const QString& name) {
    const int n = attrs.value(kTableNs, name).toInt();
    return n > 0 ? n : 1;
}

class OdsReader {
public:
    OdsReader(const QString& path, const ReadLimits& limits)
        : m_path(path), m_zip(path, limits.maxEntryBytes, limits.maxWorkbookBytes, limits.progress),
          m_budget(path, limits.maxCells, limits.maxTextChars) {}

    Workbook read() {
        if (m_zip.contains(QStringLiteral("META-INF/manifest.xml")) &&
            m_zip.read(QStringLiteral("META-INF/manifest.xml")).contains("encryption-data"))
            throw Error(
                QStringLiteral("Die Tabelle \"%1\" ist mit einem Kennwort geschützt (verschlüsselt). Bitte "
                               "heben Sie den Kennwortschutz auf und speichern Sie sie erneut.")
                    .arg(m_path),
                QStringLiteral("ODF manifest with encryption-data"));
        if (!m_zip.contains(QStringLiteral("content.xml")))
            throw Error(QStringLiteral(
                            "Die Datei \"%1\" ist keine Tabelle im OpenDocument-Format (content.xml fehlt).")
                            .arg(m_path),
                        QStringLiteral("no content.xml"));
        m_zip.streamXml(QStringLiteral("content.xml"), [this](QXmlStreamReader& xml) { onToken(xml); });
        if (m_book.worksheetCount() == 0)
            throw Error(QStringLiteral("Die Tabelle \"%1\" enthält kein Tabellenblatt.").arg(m_path),
                        QStringLiteral("no table:table"));
        return std::move(m_book);
    }

private:
    struct PendingCell {
        int column;
        int repeat;
        QVariant value;
    };

    void onToken(QXmlStreamReader& xml) {
        if (xml.isStartElement())
            start(xml);
        else if (xml.isEndElement())
            end(xml);
        else if (xml.isCharacters() && m_inCell && m_skipDepth == 0 && m_paragraphDepth > 0)
            m_text += xml.text();
    }

    void start(QXmlStreamReader& xml) {
        if (m_skipDepth > 0) {
            ++m_skipDepth;
            return;
        }
        const QStringView ns = xml.namespaceUri();
        const QStringView name = xml.name();
        if (ns == kTableNs) {
            if (name == u"table" && !m_sheet) {
                m_sheet =
                    &m_book.addWorksheet(xml.attributes().value(kTableNs, QStringLiteral("name")).toString());
                m_row = 0;
            } else if (name == u"table" && m_sheet) {
                m_skipDepth = 1; // a table nested in a shape or cell is not a sheet
            } else if (name == u"table-row" && m_sheet) {
                m_rowRepeat = repeatOf(xml.attributes(), QStringLiteral("number-rows-repeated"));
                m_column = 0;
                m_pending.clear();
            } else if ((name == u"table-cell" || name == u"covered-table-cell") && m_sheet) {
                startCell(xml.attributes(), name == u"covered-table-cell");
            }
            return;
        }
        if (!m_inCell)
            return;
        if (ns == kOfficeNs && name == u"annotation") {
            m_skipDepth = 1; // comments are no cell text
            return;
        }
        if (ns != kTextNs) {
            if (xml.namespaceUri().contains(u"drawing"))
                m_skipDepth = 1;
            return;
        }
        if (name == u"p" || name == u"h") {
            if (m_paragraphs++ > 0)
                m_text += u'\n';
            ++m_paragraphDepth;
        } else if (name == u"s") {
            const int n = xml.attributes().value(kTextNs, QStringLiteral("c")).toInt();
            m_text += QString(std::clamp(n, 1, 1000), u' ');
        } else if (name == u"tab") {
            m_text += u'\t';
        } else if (name == u"line-break") {
            m_text += u'\n';
        }
    }

    void startCell(const QXmlStreamAttributes& attrs, bool covered) {
        m_inCell = true;
        m_cellRepeat = repeatOf(attrs, QStringLiteral("number-columns-repeated"));
        m_text.clear();
        m_paragraphs = 0;
        m_cellValue = QVariant();
        m_textCell = false;
        if (covered)
            return; // the merged area's value lives in its first cell
        const QStringView type = attrs.value(kOfficeNs, QStringLiteral("value-type"));
        if (type == u"float" || type == u"percentage" || type == u"currency") {
            bool ok = false;
            const double v = attrs.value(kOfficeNs, QStringLiteral("value")).toDouble(&ok);
            if (ok)
                m_cellValue = v;
        } else if (type == u"date") {
            const QString text = attrs.value(kOfficeNs, QStringLiteral("date-value")).toString();
            const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (text.size() <= 10)
                m_cellValue = QDate::fromString(text, Qt::ISODate);
            else if (dt.isValid())
                m_cellValue = dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt);
        } else if (type == u"time") {
            const qint64 ms = durationMsecs(attrs.value(kOfficeNs, QStringLiteral("time-value")).toString());
            if (ms >= 0 && ms < 86400000)
                m_cellValue = QTime::fromMSecsSinceStartOfDay(int(ms));
            else if (ms >= 0)
                m_cellValue = double(ms) / 86400000.0; // a duration beyond a day: days as a number
        } else if (type == u"boolean") {
            m_cellValue = attrs.value(kOfficeNs, QStringLiteral("boolean-value")) == u"true";
        } else if (type == u"string") {
            m_textCell = true;
            if (attrs.hasAttribute(kOfficeNs, QStringLiteral("string-value"))) {
                m_cellValue = attrs.value(kOfficeNs, QStringLiteral("string-value")).toString();
                m_textCell = false;
            }
        } else if (!type.isEmpty()) {
            m_textCell = true;
        }
    }

    void end(QXmlStreamReader& xml) {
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
            if (m_textCell && !m_text.isEmpty())
                m_cellValue = m_text;
            // Empty cells, however often repeated, only move the column on: LibreOffice repeats
            // them to the grid's last column.
            if (m_cellValue.isValid()) {
                if (m_column + 1 > kMaxColumns)
                    failBadCellReference(m_path, m_sheet->name(),
                                         QStringLiteral("Spalte %1").arg(m_column + 1));
                m_pending.push_back(
                    {m_column + 1, std::min(m_cellRepeat, kMaxColumns - m_column), m_cellValue});
            }
            m_column = std::min<qint64>(qint64(m_column) + m_cellRepeat, kMaxColumns);
            m_inCell = false;
        } else if (name == u"table-row") {
            if (!m_pending.empty()) {
                if (m_row + 1 > kMaxRows)
                    failBadCellReference(m_path, m_sheet->name(), QStringLiteral("Zeile %1").arg(m_row + 1));
                const int repeat = std::min(m_rowRepeat, kMaxRows - m_row);
                for (int r = 1; r <= repeat; ++r)
                    for (const PendingCell& cell : m_pending)
                        for (int c = 0; c < cell.repeat; ++c) {
                            m_budget.take();
                            m_sheet->storeValue(m_row + r, cell.column + c, cell.value);
                        }
            }
            m_row = int(std::min<qint64>(qint64(m_row) + m_rowRepeat, kMaxRows));
            m_pending.clear();
        } else if (name == u"table") {
            m_sheet = nullptr;
        }
    }

    QString m_path;
    ZipArchive m_zip;
    CellBudget m_budget;
    Workbook m_book;
    Worksheet* m_sheet = nullptr;
    int m_row = 0;
    int m_rowRepeat = 1;
    int m_column = 0;
    int m_cellRepeat = 1;
    bool m_inCell = false;
    bool m_textCell = false;
    int m_skipDepth = 0;
    int m_paragraphDepth = 0;
    int m_paragraphs = 0;
    QString m_text;
    QVariant m_cellValue;
    std::vector<PendingCell> m_pending;
};

} // namespace

Workbook readOds(const QString& path, const ReadLimits& limits) {
    return OdsReader(path, limits).read();
}

} // namespace platform::sheet
