#include "platform/wordprocessor/FieldScanner.h"

#include "platform/core/Error.h"

#include <algorithm>

namespace platform::word::docx {

void isolateFieldChars(const pugi::xml_node& root, const Names& n) {
    std::vector<pugi::xml_node> runs;
    for (pugi::xml_node node = root.first_child(); node; node = nextNode(node, root)) {
        if (!is(node, n.run))
            continue;
        int content = 0;
        bool hasFieldChar = false;
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || is(c, n.rPr))
                continue;
            ++content;
            hasFieldChar = hasFieldChar || is(c, n.fldChar);
        }
        if (hasFieldChar && content > 1)
            runs.push_back(node);
    }
    for (pugi::xml_node run : runs) {
        pugi::xml_node parent = run.parent();
        const pugi::xml_node rPr = run.child(n.rPr.c_str());
        for (pugi::xml_node c = run.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || is(c, n.rPr))
                continue;
            pugi::xml_node piece = parent.insert_child_before(n.run.c_str(), run);
            for (const pugi::xml_attribute& a : run.attributes())
                piece.append_copy(a);
            if (rPr)
                piece.append_copy(rPr);
            piece.append_copy(c);
        }
        parent.remove_child(run);
    }
}

const QSet<QString>& mergeFieldTypes() {
    static const QSet<QString> types = {QStringLiteral("MERGEFIELD"), QStringLiteral("IF"),
                                        QStringLiteral("NEXT"),       QStringLiteral("NEXTIF"),
                                        QStringLiteral("SKIPIF"),     QStringLiteral("MERGEREC"),
                                        QStringLiteral("MERGESEQ")};
    return types;
}

FieldScanner::FieldScanner(const Names& names, int maxDepth, QString partName)
    : n(names), m_maxDepth(maxDepth), m_part(std::move(partName)) {}

std::vector<FieldTree> FieldScanner::scan(const pugi::xml_node& root) {
    std::vector<FieldTree> trees;
    std::vector<pugi::xml_node> scopes{root};
    for (size_t i = 0; i < scopes.size(); ++i)
        trees.push_back(scanScope(scopes[i], scopes));
    return trees;
}

namespace {

// Puts `field` at the top of the tree, or among the children of the innermost open field (in its
// result once that has its separator).
Field* attach(FieldTree& tree, const std::vector<Field*>& open, std::unique_ptr<Field> field) {
    Field* raw = field.get();
    if (open.empty()) {
        tree.top.push_back(std::move(field));
    } else {
        raw->parent = open.back();
        const bool inResult = bool(open.back()->separate);
        open.back()->children.push_back(Field::Child{std::move(field), inResult});
    }
    return raw;
}

// Separators and ends without a field are left over from editing: their runs are dropped.
// Each run once, and none that lies inside another stray run (removing that one frees it):
// the ancestry is checked while the tree is still whole.
void dropStrayRuns(const std::vector<pugi::xml_node>& stray) {
    std::vector<pugi::xml_node> drop;
    for (const pugi::xml_node& run : stray) {
        bool covered = std::find(drop.begin(), drop.end(), run) != drop.end();
        for (pugi::xml_node up = run.parent(); up && !covered; up = up.parent())
            covered = std::find(stray.begin(), stray.end(), up) != stray.end();
        if (!covered)
            drop.push_back(run);
    }
    for (pugi::xml_node run : drop)
        run.parent().remove_child(run);
}

} // namespace

FieldTree FieldScanner::scanScope(const pugi::xml_node& scope, std::vector<pugi::xml_node>& scopes) {
    FieldTree tree;
    std::vector<Field*> stack;
    std::vector<pugi::xml_node> stray;
    pugi::xml_node node = scope.first_child();
    while (node) {
        bool descend = true;
        if (is(node, n.txbxContent) && node != scope) {
            scopes.push_back(node);
            descend = false;
        } else if (is(node, n.fldSimple)) {
            auto field = std::make_unique<Field>();
            field->simple = true;
            field->begin = node;
            attach(tree, stack, std::move(field));
            if (int(stack.size()) + 1 > m_maxDepth)
                tooDeep();
            descend = false;
        } else if (is(node, n.fldChar) && !is(node.parent(), n.run)) {
            // A field character belongs in a run; one elsewhere (directly in a paragraph or a
            // part) is no field and is dropped alone, so that the text around it stays.
            const pugi::xml_node next = nextNode(node, scope, false);
            node.parent().remove_child(node);
            node = next;
            continue;
        } else if (is(node, n.fldChar)) {
            takeFieldChar(node, tree, stack, stray);
        }
        node = nextNode(node, scope, descend);
    }
    if (!stack.empty())
        throw Error(
            QStringLiteral("Die Vorlage ist beschädigt: In „%1“ beginnt ein Feld, das nicht abgeschlossen "
                           "wird (Feldanfang ohne Feldende).")
                .arg(m_part),
            QStringLiteral("%1 unbalanced field characters").arg(stack.size()));
    dropStrayRuns(stray);
    return tree;
}

void FieldScanner::takeFieldChar(const pugi::xml_node& node, FieldTree& tree, std::vector<Field*>& stack,
                                 std::vector<pugi::xml_node>& stray) {
    const std::string kind = node.attribute(n.fldCharType.c_str()).value();
    pugi::xml_node run = node.parent();
    if (kind == "begin") {
        auto field = std::make_unique<Field>();
        field->begin = run;
        stack.push_back(attach(tree, stack, std::move(field)));
        if (int(stack.size()) > m_maxDepth)
            tooDeep();
    } else if (kind == "separate") {
        if (stack.empty() || stack.back()->separate)
            stray.push_back(run);
        else
            stack.back()->separate = run;
    } else if (kind == "end") {
        if (stack.empty()) {
            stray.push_back(run);
        } else {
            stack.back()->end = run;
            stack.pop_back();
        }
    }
}

void FieldScanner::tooDeep() const {
    throw Error(QStringLiteral("Die Vorlage enthält in „%1“ Felder, die mehr als %2 Ebenen tief ineinander "
                               "verschachtelt sind; solche Vorlagen werden nicht verarbeitet.")
                    .arg(m_part)
                    .arg(m_maxDepth),
                QStringLiteral("field nesting deeper than %1").arg(m_maxDepth));
}

Instruction readInstruction(const Field& field, const Names& n) {
    Instruction out;
    if (field.simple) {
        out.code = codeText(QString::fromUtf8(field.begin.attribute(n.instr.c_str()).value()));
        return out;
    }
    const pugi::xml_node stop = field.separate ? field.separate : field.end;
    int depth = 0;             // nested fields that stay fields
    bool inNestedCode = false; // inside such a field's own instruction
    std::vector<bool> nestedHasSeparate;
    pugi::xml_node node = nextNode(field.begin, field.begin.root(), false);
    while (node && node != stop) {
        bool descend = true;
        if (is(node, n.drawing) || is(node, n.pict) || is(node, n.object) || is(node, n.rPr) ||
            is(node, n.pPr)) {
            descend = false;
        } else if (is(node, n.p)) {
            out.code.push_back(CodeChar{QLatin1Char('\n'), false, -1, false});
        } else if (is(node, n.fldChar)) {
            const std::string kind = node.attribute(n.fldCharType.c_str()).value();
            if (kind == "begin") {
                ++depth;
                inNestedCode = true;
            } else if (kind == "separate" && depth > 0) {
                inNestedCode = false;
            } else if (kind == "end" && depth > 0) {
                --depth;
                inNestedCode = false;
            }
        } else if (is(node, n.instrText) || is(node, n.t) || is(node, n.tab) || is(node, n.br) ||
                   is(node, n.cr)) {
            const bool syntax = is(node, n.instrText) && depth == 0;
            const bool literalText = is(node, n.t) || (is(node, n.instrText) && depth > 0 && !inNestedCode);
            if ((syntax || literalText || is(node, n.tab) || is(node, n.br) || is(node, n.cr)) &&
                !(depth > 0 && inNestedCode)) {
                out.runs.push_back(node.parent());
                const int style = int(out.runs.size()) - 1;
                if (is(node, n.tab)) {
                    out.code.push_back(CodeChar{QLatin1Char('\t'), false, style, false});
                } else if (is(node, n.br) || is(node, n.cr)) {
                    out.code.push_back(CodeChar{QLatin1Char('\n'), false, style, false});
                } else {
                    const QString text = QString::fromUtf8(node.text().get());
                    if (text.isEmpty() && !syntax)
                        out.code.push_back(CodeChar{QChar(), true, style, true});
                    for (const QChar c : text)
                        out.code.push_back(CodeChar{c, !syntax, style, false});
                }
            }
            descend = false;
        } else if (is(node, n.fldSimple)) {
            // A simple field inside an instruction: its result counts as literal text.
        }
        node = nextNode(node, field.begin.root(), descend);
    }
    return out;
}

namespace {

// Whether the first word of an instruction (its type) holds characters of a nested field's
// result or a quote: then the type is only known while merging.
bool typeFromResult(const CodeText& text) {
    size_t i = 0;
    while (i < text.size() && !text[i].literal && text[i].ch.isSpace())
        ++i;
    if (i < text.size() && !text[i].literal && text[i].ch == QLatin1Char('='))
        return false; // a formula
    for (; i < text.size() && (text[i].literal || !text[i].ch.isSpace()); ++i)
        if (text[i].literal || text[i].anchor || isQuoteMark(text[i].ch))
            return true;
    return false;
}

} // namespace

void summarize(const std::vector<FieldTree>& trees, const Names& n, FieldSummary& summary) {
    std::vector<const Field*> pending;
    for (const FieldTree& tree : trees)
        for (const auto& f : tree.top)
            pending.push_back(f.get());
    while (!pending.empty()) {
        const Field* field = pending.back();
        pending.pop_back();
        const CodeText text = readInstruction(*field, n).code;
        const FieldCode code = parseFieldCode(text);
        if (mergeFieldTypes().contains(code.type))
            summary.hasMergeFields = true;
        if (code.type == QLatin1String("NEXT") || code.type == QLatin1String("NEXTIF") ||
            code.type == QLatin1String("SKIPIF") || typeFromResult(text))
            summary.movesRecords = true;
        if (code.type == QLatin1String("SET") && !code.words.empty())
            summary.setBookmarks.insert(code.words[0].plain().toLower());
        if (code.type == QLatin1String("MERGEFIELD") && !code.words.empty()) {
            // A name made from a nested field's result is only known while merging.
            bool literal = false;
            for (const CodeChar& c : code.words[0].text)
                literal = literal || c.literal;
            if (!literal)
                summary.mergeFieldNames << code.words[0].plain();
        }
        for (const Field::Child& child : field->children)
            pending.push_back(child.field.get());
    }
}

} // namespace platform::word::docx
