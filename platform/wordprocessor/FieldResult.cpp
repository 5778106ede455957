#include "platform/wordprocessor/FieldResult.h"

#include "platform/core/Error.h"
#include "platform/wordprocessor/FieldFormat.h"

#include <algorithm>

namespace platform::word::docx {

pugi::xml_node resultFormatRun(const Field& field, const Names& n, bool charFormat) {
    if (field.simple) {
        for (pugi::xml_node node = field.begin.first_child(); node; node = nextNode(node, field.begin))
            if (is(node, n.run))
                return node;
        return {};
    }
    if (field.separate && !charFormat) {
        for (pugi::xml_node node = nextNode(field.separate, field.begin.root(), false);
             node && node != field.end; node = nextNode(node, field.begin.root())) {
            if (is(node, n.run) && node.child(n.t.c_str()))
                return node;
        }
    }
    return field.begin;
}

namespace {

bool isXmlChar(char16_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
}

bool isProperty(const pugi::xml_node& node, const Names& n) {
    return is(node, n.pPr) || is(node, n.rPr);
}

} // namespace

void insertResult(const std::vector<ResultPiece>& pieces, pugi::xml_node before, const Names& n) {
    pugi::xml_node parent = before.parent();
    bool any = false;
    for (const ResultPiece& piece : pieces) {
        pugi::xml_node run = parent.insert_child_before(n.run.c_str(), before);
        if (piece.formatRun) {
            const pugi::xml_node rPr = piece.formatRun.child(n.rPr.c_str());
            if (rPr)
                run.append_copy(rPr);
        }
        QString chunk;
        const auto flush = [&] {
            if (chunk.isEmpty())
                return;
            pugi::xml_node t = run.append_child(n.t.c_str());
            t.append_attribute("xml:space") = "preserve";
            const QByteArray utf8 = chunk.toUtf8();
            t.text().set(utf8.constData());
            chunk.clear();
        };
        for (qsizetype i = 0; i < piece.text.size(); ++i) {
            const QChar c = piece.text[i];
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                // CR LF (a text typed on Windows), a lone LF and a lone CR are each one line break.
                if (c == QLatin1Char('\r') && i + 1 < piece.text.size() &&
                    piece.text[i + 1] == QLatin1Char('\n'))
                    ++i;
                flush();
                run.append_child(n.br.c_str());
            } else if (c == QLatin1Char('\t')) {
                flush();
                run.append_child(n.tab.c_str());
            } else if (isXmlChar(c.unicode()) || c.isSurrogate()) {
                chunk += c;
            }
        }
        flush();
        if (!run.child(n.t.c_str()) && !run.child(n.br.c_str()) && !run.child(n.tab.c_str())) {
            // An empty result still marks where the field stood (an operand of an outer field).
            pugi::xml_node t = run.append_child(n.t.c_str());
            (void)t;
        }
        any = true;
    }
    if (!any) {
        pugi::xml_node run = parent.insert_child_before(n.run.c_str(), before);
        run.append_child(n.t.c_str());
    }
}

void removeRange(pugi::xml_node first, pugi::xml_node last, const Names& n) {
    if (first == last) {
        first.parent().remove_child(first);
        return;
    }
    std::vector<pugi::xml_node> firstPath, lastPath;
    for (pugi::xml_node x = first; x; x = x.parent())
        firstPath.push_back(x);
    for (pugi::xml_node x = last; x; x = x.parent())
        lastPath.push_back(x);
    std::reverse(firstPath.begin(), firstPath.end());
    std::reverse(lastPath.begin(), lastPath.end());
    size_t common = 0;
    while (common < firstPath.size() && common < lastPath.size() && firstPath[common] == lastPath[common])
        ++common;
    if (common == 0 || common >= firstPath.size() || common >= lastPath.size())
        return;
    for (size_t k = common; k + 1 < firstPath.size(); ++k)
        if (is(firstPath[k], n.tc) || is(firstPath[k], n.tr) || is(firstPath[k], n.tbl))
            throw Error(
                QStringLiteral(
                    "Ein Feld der Vorlage reicht über eine Tabellengrenze hinweg; bitte legen Sie das "
                    "Feld ganz innerhalb einer Tabellenzelle an."),
                QStringLiteral("field range crosses table structure"));
    for (size_t k = common; k + 1 < lastPath.size(); ++k)
        if (is(lastPath[k], n.tc) || is(lastPath[k], n.tr) || is(lastPath[k], n.tbl))
            throw Error(
                QStringLiteral(
                    "Ein Feld der Vorlage reicht über eine Tabellengrenze hinweg; bitte legen Sie das "
                    "Feld ganz innerhalb einer Tabellenzelle an."),
                QStringLiteral("field range crosses table structure"));
    pugi::xml_node firstTop = firstPath[common];
    const pugi::xml_node lastTop = lastPath[common];
    pugi::xml_node lca = firstTop.parent();
    // Between the two branches.
    for (pugi::xml_node x = firstTop.next_sibling(); x && x != lastTop;) {
        pugi::xml_node next = x.next_sibling();
        lca.remove_child(x);
        x = next;
    }
    // The tail of the first branch, deepest level first.
    for (size_t k = firstPath.size() - 1; k > common; --k) {
        pugi::xml_node x = firstPath[k];
        for (pugi::xml_node s = x.next_sibling(); s;) {
            pugi::xml_node next = s.next_sibling();
            x.parent().remove_child(s);
            s = next;
        }
    }
    // The head of the last branch, keeping property elements.
    for (size_t k = lastPath.size() - 1; k > common; --k) {
        pugi::xml_node x = lastPath[k];
        for (pugi::xml_node s = x.previous_sibling(); s;) {
            pugi::xml_node prev = s.previous_sibling();
            if (!isProperty(s, n))
                x.parent().remove_child(s);
            s = prev;
        }
    }
    first.parent().remove_child(first);
    last.parent().remove_child(last);
    if (firstTop != first && lastTop != last && is(firstTop, n.p) && is(lastTop, n.p)) {
        for (pugi::xml_node c = lastTop.first_child(); c;) {
            pugi::xml_node next = c.next_sibling();
            if (!is(c, n.pPr))
                firstTop.append_move(c);
            c = next;
        }
        lca.remove_child(lastTop);
    }
}

void formatPieces(std::vector<ResultPiece>& pieces, const QString& format, const QLocale& locale) {
    QString whole;
    for (const ResultPiece& p : pieces)
        whole += p.text;
    const QString formatted = applyTextFormat(whole, format, locale);
    if (formatted == whole)
        return;
    if (formatted.size() == whole.size()) {
        qsizetype pos = 0;
        for (ResultPiece& p : pieces) {
            p.text = formatted.mid(pos, p.text.size());
            pos += p.text.size();
        }
    } else if (!pieces.empty()) {
        pieces.front().text = formatted;
        pieces.resize(1);
    }
}

} // namespace platform::word::docx
