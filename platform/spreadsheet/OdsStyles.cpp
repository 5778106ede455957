/*
 * Collects, token by token, the style facts that change how a sheet is read: zero-padded whole
 * numbers, durations that run past 24 hours, and hidden tables. A start tag begins a style, child
 * elements refine the state kept between calls, and the end tag closes it. A cell style is
 * resolved to its data style only on lookup, so the order in which the two are read does not
 * matter.
 */
#include "platform/spreadsheet/OdsStyles.h"

#include <QXmlStreamReader>

namespace platform::sheet {

namespace {

const QString kStyleNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
const QString kNumberNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0");
const QString kTableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");

} // namespace

void OdsStyles::onToken(const QXmlStreamReader& xml) {
    const QStringView ns = xml.namespaceUri();
    const QStringView name = xml.name();
    if (xml.isEndElement()) {
        if (ns == kNumberNs && (name == u"number-style" || name == u"time-style")) {
            // A time style starts with m_plainNumber false, so it never keeps a width; a number
            // style loses its width once it shows more than plain digits.
            if (!m_plainNumber)
                m_format.padWidth = 0;
            // A width of 1 pads nothing, so such a style is dropped and cellFormat returns nullptr
            // for it.
            if (m_format.padWidth > 1 || m_format.duration)
                m_dataStyles.insert(m_dataStyle, m_format);
            m_dataStyle.clear();
        } else if (ns == kStyleNs && name == u"style") {
            m_style.clear();
        }
        return;
    }
    if (!xml.isStartElement())
        return;
    const QXmlStreamAttributes attrs = xml.attributes();
    if (ns == kStyleNs) {
        if (name == u"style") {
            const QString styleName = attrs.value(kStyleNs, QStringLiteral("name")).toString();
            const QStringView family = attrs.value(kStyleNs, QStringLiteral("family"));
            if (family == u"table-cell" && attrs.hasAttribute(kStyleNs, QStringLiteral("data-style-name")))
                m_cellStyles.insert(styleName,
                                    attrs.value(kStyleNs, QStringLiteral("data-style-name")).toString());
            // Styles of other families clear the name, so table-properties can hide table styles
            // only.
            m_style = family == u"table" ? styleName : QString();
        } else if (name == u"table-properties" && !m_style.isEmpty() &&
                   attrs.value(kTableNs, QStringLiteral("display")) == u"false") {
            m_hiddenTables.insert(m_style);
        }
        return;
    }
    if (ns != kNumberNs)
        return;
    if (name == u"number-style" || name == u"time-style") {
        m_dataStyle = attrs.value(kStyleNs, QStringLiteral("name")).toString();
        m_format = OdsNumberFormat();
        m_format.duration = name == u"time-style" &&
                            attrs.value(kNumberNs, QStringLiteral("truncate-on-overflow")) == u"false";
        m_plainNumber = name == u"number-style";
        return;
    }
    // Other data styles, such as dates, leave m_dataStyle empty, and their parts are skipped here.
    if (m_dataStyle.isEmpty())
        return;
    if (name == u"number") {
        const QStringView decimals = attrs.value(kNumberNs, QStringLiteral("decimal-places"));
        // Padded text has no place for decimals or separators. With min-integer-digits "5" and
        // neither of them the width is 5; a missing attribute converts to 0.
        if ((decimals.isEmpty() || decimals == u"0") &&
            attrs.value(kNumberNs, QStringLiteral("grouping")) != u"true")
            m_format.padWidth = attrs.value(kNumberNs, QStringLiteral("min-integer-digits")).toInt();
        else
            m_plainNumber = false;
    } else if (name == u"seconds") {
        m_format.seconds = true;
    } else {
        m_plainNumber = false; // text, exponents, fractions: the style shows more than digits
    }
}

const OdsNumberFormat* OdsStyles::cellFormat(const QString& cellStyle) const {
    const auto cell = m_cellStyles.constFind(cellStyle);
    if (cell == m_cellStyles.constEnd())
        return nullptr;
    const auto format = m_dataStyles.constFind(*cell);
    return format == m_dataStyles.constEnd() ? nullptr : &*format;
}

} // namespace platform::sheet
