#include "platform/wordprocessor/odt/OdtFields.h"

#include "platform/core/Error.h"
#include "platform/wordprocessor/odt/OdtTree.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cstring>

namespace platform::word::odt {

namespace {

bool named(pugi::xml_node node, const char* name) {
    return std::strcmp(node.name(), name) == 0;
}

// Calls `visit` for every element below `root` in document order, without recursion (a
// template may nest elements deeply). `visit` may not remove the node it is given.
template <typename Visit> void forEachElement(pugi::xml_node root, Visit visit) {
    pugi::xml_node node = root.first_child();
    while (node && node != root) {
        if (node.type() == pugi::node_element)
            visit(node);
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != root && !node.next_sibling())
            node = node.parent();
        if (node == root)
            break;
        node = node.next_sibling();
    }
}

} // namespace

// The kind of field an element is, or false.
bool fieldKind(pugi::xml_node node, OdtFields::Kind& kind) {
    const char* name = node.name();
    if (std::strncmp(name, "text:", 5) != 0)
        return false;
    name += 5;
    using Kind = OdtFields::Kind;
    static const std::pair<const char*, Kind> kNames[] = {
        {"database-display", Kind::Display},      {"database-next", Kind::Next},
        {"database-row-number", Kind::RowNumber}, {"database-name", Kind::Name},
        {"database-row-select", Kind::RowSelect}, {"conditional-text", Kind::Conditional},
        {"hidden-text", Kind::HiddenText},        {"hidden-paragraph", Kind::HiddenParagraph}};
    if (*name == 'd' || *name == 'c' || *name == 'h') {
        for (const auto& [n, k] : kNames)
            if (std::strcmp(name, n) == 0) {
                kind = k;
                return true;
            }
        return false;
    }
    if (std::strcmp(name, "section") == 0 &&
        std::strcmp(node.attribute("text:display").value(), "condition") == 0) {
        kind = Kind::Section;
        return true;
    }
    return false;
}

OdtFields::OdtFields(const MergeTable& table, const QString& tableName, int maxDepth)
    : m_table(table), m_tableName(tableName), m_maxDepth(maxDepth) {}

int OdtFields::condition(const char* text) {
    const auto found =
        m_conditionIndex.constFind(QByteArray::fromRawData(text, qsizetype(std::strlen(text))));
    if (found != m_conditionIndex.constEnd())
        return *found;
    m_conditions.emplace_back(QString::fromUtf8(text), m_table, m_tableName, m_maxDepth);
    m_conditionIndex.insert(QByteArray(text), int(m_conditions.size()) - 1);
    return int(m_conditions.size()) - 1;
}

int OdtFields::column(pugi::xml_node field) {
    // The table was checked with the column when the template was read (plan()); a copy of
    // the template's field is found by its column name alone.
    const char* columnName = field.attribute("text:column-name").value();
    const char* tableName = field.attribute("text:table-name").value();
    const size_t columnLength = std::strlen(columnName);
    const size_t tableLength = std::strlen(tableName);
    QByteArray key;
    key.reserve(qsizetype(columnLength + tableLength + 1));
    key.append(tableName, qsizetype(tableLength)).append('\x1f').append(columnName, qsizetype(columnLength));
    const auto found = m_columnIndex.constFind(key);
    if (found != m_columnIndex.constEnd())
        return *found;
    const QString name = QString::fromUtf8(columnName);
    const QString table = QString::fromUtf8(tableName);
    const QString shownField = QStringLiteral("%1.%2").arg(table, name);
    if (!table.isEmpty() && !m_tableName.isEmpty() && !sameTable(table, m_tableName))
        throw Error(
            QStringLiteral("Das Seriendruckfeld „%1“ bezieht sich auf die Tabelle „%2“; die Steuerdatei "
                           "liefert die Tabelle „%3“.")
                .arg(shownField, table, m_tableName),
            QStringLiteral("database-display of table %1").arg(table));
    const int index = m_table.columnIndex(name);
    if (index < 0)
        throw Error(QStringLiteral(
                        "Das Seriendruckfeld „%1“ gibt es in der Datenquelle nicht. Vorhandene Spalten: %2")
                        .arg(name.isEmpty() ? shownField : name, m_table.headings.join(QStringLiteral(", "))),
                    QStringLiteral("database-display column %1 missing").arg(name));
    m_columnIndex.insert(key, index);
    return index;
}

OdtFields::Plan OdtFields::plan(pugi::xml_node root) {
    Plan plan;
    int ordinal = 0;
    forEachElement(root, [&](pugi::xml_node node) {
        Slot slot;
        slot.ordinal = ordinal++;
        if (!fieldKind(node, slot.kind))
            return;
        if (slot.kind == Kind::Display)
            slot.column = column(node);
        else if (const pugi::xml_attribute c = node.attribute("text:condition"))
            slot.condition = condition(c.value());
        else if (slot.kind != Kind::Next)
            slot.condition = condition("");
        plan.entries.push_back(slot);
    });
    return plan;
}

QString OdtFields::cellText(int row, int column) const {
    const QVariant value = m_table.value(row, column);
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QLocale(QLocale::German, QLocale::Germany).toString(value.toDouble(), 'g', 15);
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("Wahr") : QStringLiteral("Falsch");
    default:
        return value.toString();
    }
}

void OdtFields::apply(pugi::xml_node copy, const Plan& plan, int& row) {
    if (plan.empty())
        return;
    placeFields(copy, plan);
    m_hidden.clear(); // paragraphs and sections that go
    mergeFields(plan, row);
    removeHidden();
}

void OdtFields::placeFields(pugi::xml_node copy, const Plan& plan) {
    // The copy has the template's elements in the same order: its fields are found by their
    // places, without comparing names again. Each found field gets the range of element places
    // its subtree covers and the paragraph it lies in (one walk, no search upwards), so that a
    // field or paragraph removed with an outer one is never touched again.
    m_found.clear();
    m_paragraphs.clear();
    m_openParagraphs.clear();
    m_openFound.clear();
    int ordinal = 0;
    size_t next = 0;
    walkTree(
        copy,
        [&](pugi::xml_node node) {
            if (node.type() != pugi::node_element)
                return true;
            const int place = ordinal++;
            if (named(node, "text:p") || named(node, "text:h")) {
                m_openParagraphs.push_back(int(m_paragraphs.size()));
                m_paragraphs.push_back({node, place, place + 1});
            }
            if (next < plan.entries.size() && plan.entries[next].ordinal == place) {
                m_openFound.push_back(int(m_found.size()));
                m_found.push_back(
                    {node, place, place + 1, m_openParagraphs.empty() ? -1 : m_openParagraphs.back()});
                ++next;
            }
            return true;
        },
        [&](pugi::xml_node node) {
            if (!m_openFound.empty() && m_found[size_t(m_openFound.back())].node == node) {
                m_found[size_t(m_openFound.back())].end = ordinal;
                m_openFound.pop_back();
            }
            if (!m_openParagraphs.empty() && m_paragraphs[size_t(m_openParagraphs.back())].node == node) {
                m_paragraphs[size_t(m_openParagraphs.back())].end = ordinal;
                m_openParagraphs.pop_back();
            }
        });
}

void OdtFields::mergeFields(const Plan& plan, int& row) {
    int removedEnd = 0; // fields placed before this lie inside a field already removed
    const auto remove = [&](const Placed& field) {
        removeTree(field.node);
        removedEnd = std::max(removedEnd, field.end);
    };
    const auto replace = [&](const Placed& field, const QString& text) {
        insertText(field.node.parent(), field.node, text);
        remove(field);
    };
    for (size_t i = 0; i < m_found.size(); ++i) {
        const Placed& found = m_found[i];
        if (found.start < removedEnd)
            continue; // went with the field around it
        pugi::xml_node field = found.node;
        const Slot& slot = plan.entries[i];
        const auto holds = [&] {
            return slot.condition >= 0 && m_conditions[size_t(slot.condition)].holds(m_table, row);
        };
        switch (slot.kind) {
        case Kind::Display:
            replace(found, cellText(row, slot.column));
            break;
        case Kind::Conditional:
            replace(found,
                    QString::fromUtf8(
                        field.attribute(holds() ? "text:string-value-if-true" : "text:string-value-if-false")
                            .value()));
            break;
        case Kind::HiddenText:
            replace(found,
                    holds() ? QString() : QString::fromUtf8(field.attribute("text:string-value").value()));
            break;
        case Kind::HiddenParagraph:
            if (holds() && found.paragraph >= 0)
                m_hidden.push_back(m_paragraphs[size_t(found.paragraph)]);
            remove(found);
            break;
        case Kind::Next:
            if (slot.condition < 0 || holds())
                ++row;
            remove(found);
            break;
        case Kind::RowNumber:
            replace(found, QString::number(row + 1));
            break;
        case Kind::Name:
            replace(found, QString::fromUtf8(field.child_value()));
            break;
        case Kind::RowSelect:
            remove(found); // choosing a record by number: the merge visits all
            break;
        case Kind::Section: // a section shown under a condition: text:condition true hides it
            if (holds())
                m_hidden.push_back(found);
            field.remove_attribute("text:display");
            field.remove_attribute("text:condition");
            break;
        }
    }
}

void OdtFields::removeHidden() {
    // A hidden paragraph or section inside another one goes with it: the outer ones are removed,
    // the ones within their ranges left alone.
    std::stable_sort(m_hidden.begin(), m_hidden.end(),
                     [](const Placed& a, const Placed& b) { return a.start < b.start; });
    int coveredEnd = 0;
    for (const Placed& hidden : m_hidden) {
        if (hidden.start < coveredEnd)
            continue;
        removeTree(hidden.node);
        coveredEnd = hidden.end;
    }
}

void insertText(pugi::xml_node parent, pugi::xml_node before, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const char* data = utf8.constData();
    const qsizetype size = utf8.size();
    qsizetype runStart = 0; // the text not written yet begins here
    auto flush = [&](qsizetype end) {
        if (end > runStart)
            parent.insert_child_before(pugi::node_pcdata, before)
                .set_value(utf8.mid(runStart, end - runStart).constData());
    };
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            flush(i);
            if (c == '\r' && i + 1 < size && data[i + 1] == '\n')
                ++i;
            parent.insert_child_before("text:line-break", before);
            runStart = i + 1;
        } else if (c == '\t') {
            flush(i);
            parent.insert_child_before("text:tab", before);
            runStart = i + 1;
        } else if (c == ' ') {
            qsizetype n = 1;
            while (i + n < size && data[i + n] == ' ')
                ++n;
            // ODF collapses a run of blanks to one and drops blanks at a paragraph's ends: one
            // blank between words stays a blank, every other one becomes text:s.
            const bool betweenWords = i > runStart && i + n < size;
            if (betweenWords && n == 1)
                continue;
            flush(betweenWords ? i + 1 : i);
            const qsizetype spaces = betweenWords ? n - 1 : n;
            pugi::xml_node s = parent.insert_child_before("text:s", before);
            if (spaces > 1)
                s.append_attribute("text:c").set_value(int(spaces));
            i += n - 1;
            runStart = i + 1;
        }
    }
    flush(size);
}

} // namespace platform::word::odt
