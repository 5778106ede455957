#include "platform/wordprocessor/odt/OdtPageCount.h"

#include "platform/core/Error.h"
#include "platform/wordprocessor/PdfDestinations.h"
#include "platform/wordprocessor/odt/OdtTree.h"

#include <cstring>

namespace platform::word::odt {

namespace {

bool isPageCount(pugi::xml_node node) {
    return node.type() == pugi::node_element && std::strcmp(node.name(), "text:page-count") == 0;
}

QString roman(int n) {
    static const struct {
        int value;
        const char* digits;
    } kDigits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
                   {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    QString out;
    for (const auto& digit : kDigits)
        for (; n >= digit.value; n -= digit.value)
            out += QLatin1String(digit.digits);
    return out;
}

// a, b, ..., z, then aa, bb, ... (synchronized) or aa, ab, ... (as spreadsheet columns).
QString letters(int n, bool sync) {
    if (sync)
        return QString((n - 1) / 26 + 1, QChar(u'a' + (n - 1) % 26));
    QString out;
    for (; n > 0; n = (n - 1) / 26)
        out.prepend(QChar(u'a' + (n - 1) % 26));
    return out;
}

} // namespace

bool holdsPageCount(pugi::xml_node root) {
    bool found = false;
    walkTree(
        root,
        [&](pugi::xml_node node) {
            found = isPageCount(node);
            return !found;
        },
        [](pugi::xml_node) {});
    return found;
}

QString pageCountText(int count, const char* numFormat, bool letterSync) {
    if (count <= 0)
        return QStringLiteral("?");
    const QByteArray format(numFormat ? numFormat : "");
    if (format == "i" || format == "I") {
        const QString text = roman(count);
        return format == "I" ? text.toUpper() : text;
    }
    if (format == "a" || format == "A") {
        const QString text = letters(count, letterSync);
        return format == "A" ? text.toUpper() : text;
    }
    return QString::number(count);
}

void writePageCounts(pugi::xml_node root, int count) {
    std::vector<pugi::xml_node> fields;
    walkTree(
        root,
        [&](pugi::xml_node node) {
            if (isPageCount(node)) {
                fields.push_back(node);
                return true;
            }
            return true;
        },
        [](pugi::xml_node) {});
    for (pugi::xml_node field : fields) {
        const QString text = pageCountText(count, field.attribute("style:num-format").as_string(nullptr),
                                           field.attribute("style:num-letter-sync").as_bool());
        pugi::xml_node parent = field.parent();
        parent.insert_child_before(pugi::node_pcdata, field).set_value(text.toUtf8().constData());
        removeTree(field);
    }
}

QByteArray recordStartBookmark(int number) {
    // Letters and digits only: LibreOffice writes other characters of a destination's name as
    // hex digits.
    return "TavikDatensatzbeginn" + QByteArray::number(number);
}

std::vector<int> recordPageCounts(const QByteArray& pdf, int records) {
    const PdfDestinations layout = readPdfDestinations(pdf);
    std::vector<int> starts;
    starts.reserve(size_t(records) + 1);
    for (int number = 1; number <= records; ++number) {
        const int page = layout.pages.value(recordStartBookmark(number), 0);
        if (page <= 0 || (!starts.empty() && page <= starts.back()))
            throw Error(QStringLiteral("LibreOffice hat die Seiten der Datensätze nicht erkennbar gesetzt."),
                        QStringLiteral("record %1 starts on page %2 (pdf has %3 pages, %4 destinations)")
                            .arg(number)
                            .arg(page)
                            .arg(layout.pageCount)
                            .arg(layout.pages.size()));
        starts.push_back(page);
    }
    starts.push_back(layout.pageCount + 1);
    if (starts.size() >= 2 && starts[starts.size() - 2] > layout.pageCount)
        throw Error(QStringLiteral("LibreOffice hat die Seiten der Datensätze nicht erkennbar gesetzt."),
                    QStringLiteral("last record starts past the last page"));
    std::vector<int> counts;
    counts.reserve(size_t(records));
    for (size_t i = 0; i + 1 < starts.size(); ++i)
        counts.push_back(starts[i + 1] - starts[i]);
    return counts;
}

} // namespace platform::word::odt
