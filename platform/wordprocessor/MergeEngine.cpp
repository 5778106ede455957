#include "platform/wordprocessor/MergeEngine.h"

#include "platform/core/Error.h"
#include "platform/core/SafeFileWriter.h"
#include "platform/wordprocessor/BookmarkCopies.h"
#include "platform/wordprocessor/DocxPackage.h"
#include "platform/wordprocessor/FieldCode.h"
#include "platform/wordprocessor/FieldFormat.h"
#include "platform/wordprocessor/OutputBudget.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <cstring>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::word {

namespace {

// The merged document goes to the deflating thread in pieces of about this size.
constexpr size_t kDeflateChunkBytes = size_t(1) << 20;
constexpr const char* kWordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kRelNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kOfficeDocumentRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr const char* kDocumentMainType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Stands in a record's copy of the body for text that is the same in every record.
constexpr const char* kStaticPlaceholder = "tavik-static";

// Element names of WordprocessingML under the prefix the document binds to its namespace
// (almost always "w"), so that comparisons are plain string compares.
struct Names {
    std::string w, r;
    std::string p, pPr, rPr, run, t, delText, instrText, delInstrText, fldChar, fldSimple, tab, br, cr, body,
        sectPr, type, headerReference, footerReference, footnotePr, endnotePr, txbxContent, bookmarkStart,
        bookmarkEnd, footnoteReference, endnoteReference, footnote, endnote, tc, tr, tbl, pPrChange,
        mailMerge, drawing, pict, object, instr, fldCharType, val, id, name, rid, spacePreserve = "xml:space";

    explicit Names(const std::string& wp = "w", const std::string& rp = "r") : w(wp), r(rp) {
        const auto n = [&](const char* local) { return w.empty() ? std::string(local) : w + ":" + local; };
        p = n("p");
        pPr = n("pPr");
        rPr = n("rPr");
        run = n("r");
        t = n("t");
        delText = n("delText");
        instrText = n("instrText");
        delInstrText = n("delInstrText");
        fldChar = n("fldChar");
        fldSimple = n("fldSimple");
        tab = n("tab");
        br = n("br");
        cr = n("cr");
        body = n("body");
        sectPr = n("sectPr");
        type = n("type");
        headerReference = n("headerReference");
        footerReference = n("footerReference");
        footnotePr = n("footnotePr");
        endnotePr = n("endnotePr");
        txbxContent = n("txbxContent");
        bookmarkStart = n("bookmarkStart");
        bookmarkEnd = n("bookmarkEnd");
        footnoteReference = n("footnoteReference");
        endnoteReference = n("endnoteReference");
        footnote = n("footnote");
        endnote = n("endnote");
        tc = n("tc");
        tr = n("tr");
        tbl = n("tbl");
        pPrChange = n("pPrChange");
        mailMerge = n("mailMerge");
        drawing = n("drawing");
        pict = n("pict");
        object = n("object");
        instr = n("instr");
        fldCharType = n("fldCharType");
        val = n("val");
        id = n("id");
        name = n("name");
        rid = r + ":id";
    }
};

// The prefixes the root element binds to the WordprocessingML and relationship namespaces.
Names namesOf(const pugi::xml_node& root) {
    std::string w = "w", r = "r";
    for (const pugi::xml_attribute& a : root.attributes()) {
        const char* name = a.name();
        if (std::strncmp(name, "xmlns", 5) != 0)
            continue;
        const std::string prefix = name[5] == ':' ? std::string(name + 6) : std::string();
        if (std::strcmp(a.value(), kWordNamespace) == 0)
            w = prefix;
        else if (std::strcmp(a.value(), kRelNamespace) == 0)
            r = prefix;
    }
    return Names(w, r);
}

// Called for every node the merge walks. Names share their prefix ("w:"), so an inline loop
// that stops at the first difference beats a call to strcmp.
inline bool is(const pugi::xml_node& node, const std::string& name) {
    const char* own = node.name(); // "" for text nodes
    const char* wanted = name.c_str();
    while (*own == *wanted) {
        if (*own == '\0')
            return true;
        ++own;
        ++wanted;
    }
    return false;
}

// The next node in document order below `root`, descending into children when `descend`.
pugi::xml_node nextNode(pugi::xml_node node, const pugi::xml_node& root, bool descend = true) {
    if (descend && node.first_child())
        return node.first_child();
    while (node && node != root) {
        if (node.next_sibling())
            return node.next_sibling();
        node = node.parent();
    }
    return {};
}

// Parses an XML part; a part that is not well-formed is a damaged document.
void parsePart(pugi::xml_document& doc, const QByteArray& bytes, const QString& part, const QString& file) {
    const pugi::xml_parse_result result = doc.load_buffer(bytes.constData(), size_t(bytes.size()),
                                                          pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!result)
        throw Error(QStringLiteral("Das Dokument „%1“ ist beschädigt (Teil „%2“ ist kein gültiges XML).")
                        .arg(shown(file), part),
                    QStringLiteral("%1: %2 at offset %3")
                        .arg(part, QString::fromUtf8(result.description()))
                        .arg(result.offset));
}

// Collects output and charges it to the merge's budget, which refuses to grow past its limit.
class BoundedWriter : public pugi::xml_writer {
public:
    BoundedWriter(std::string& out, OutputBudget& budget) : m_out(out), m_budget(budget) {}
    void write(const void* data, size_t size) override {
        m_budget.charge(qint64(size));
        m_out.append(static_cast<const char*>(data), size);
    }

private:
    std::string& m_out;
    OutputBudget& m_budget;
};

std::string printDocument(const pugi::xml_document& doc, OutputBudget& budget) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    BoundedWriter writer(out, budget);
    for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            child.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return out;
}

// Every fldChar gets a run of its own, so that a field's bounds are whole runs and a result
// can be put in front of its first run.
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

// A field found in a part: a complex field (runs of its begin, separate and end characters)
// or a simple field (its fldSimple element in `begin`).
struct Field {
    bool simple = false;
    pugi::xml_node begin, separate, end;
    Field* parent = nullptr;
    struct Child {
        std::unique_ptr<Field> field;
        bool inResult;
    };
    std::vector<Child> children;
};

struct FieldTree {
    std::vector<std::unique_ptr<Field>> top;
};

class MergeEngine;

const QSet<QString>& mergeFieldTypes() {
    static const QSet<QString> types = {QStringLiteral("MERGEFIELD"), QStringLiteral("IF"),
                                        QStringLiteral("NEXT"),       QStringLiteral("NEXTIF"),
                                        QStringLiteral("SKIPIF"),     QStringLiteral("MERGEREC"),
                                        QStringLiteral("MERGESEQ")};
    return types;
}

// Raised by SKIPIF to drop the record's copy of the document.
struct SkipRecord {};

// The record a part is merged with.
struct RecordState {
    int record = 0;
    int sequence = 0;
    bool allowSkip = true;
};

// Finds the fields of a part. Text boxes are scopes of their own: a field never reaches into
// or out of one.
class FieldScanner {
public:
    FieldScanner(const Names& names, int maxDepth, QString partName)
        : n(names), m_maxDepth(maxDepth), m_part(std::move(partName)) {}

    // One tree per scope: the part itself first, then its text boxes as they are met (a text
    // box found while scanning a scope is scanned after it).
    std::vector<FieldTree> scan(const pugi::xml_node& root) {
        std::vector<FieldTree> trees;
        std::vector<pugi::xml_node> scopes{root};
        for (size_t i = 0; i < scopes.size(); ++i)
            trees.push_back(scanScope(scopes[i], scopes));
        return trees;
    }

private:
    FieldTree scanScope(const pugi::xml_node& scope, std::vector<pugi::xml_node>& scopes) {
        FieldTree tree;
        std::vector<Field*> stack;
        std::vector<pugi::xml_node> stray;
        const auto attach = [&](std::unique_ptr<Field> field) -> Field* {
            Field* raw = field.get();
            if (stack.empty()) {
                tree.top.push_back(std::move(field));
            } else {
                raw->parent = stack.back();
                const bool inResult = bool(stack.back()->separate);
                stack.back()->children.push_back(Field::Child{std::move(field), inResult});
            }
            return raw;
        };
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
                attach(std::move(field));
                if (int(stack.size()) + 1 > m_maxDepth)
                    tooDeep();
                descend = false;
            } else if (is(node, n.fldChar)) {
                const std::string kind = node.attribute(n.fldCharType.c_str()).value();
                pugi::xml_node run = node.parent();
                if (kind == "begin") {
                    auto field = std::make_unique<Field>();
                    field->begin = run;
                    stack.push_back(attach(std::move(field)));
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
            node = nextNode(node, scope, descend);
        }
        if (!stack.empty())
            throw Error(QStringLiteral(
                            "Die Vorlage ist beschädigt: In „%1“ beginnt ein Feld, das nicht abgeschlossen "
                            "wird (Feldanfang ohne Feldende).")
                            .arg(m_part),
                        QStringLiteral("%1 unbalanced field characters").arg(stack.size()));
        // Separators and ends without a field are left over from editing: they are dropped.
        for (pugi::xml_node run : stray)
            if (run.parent())
                run.parent().remove_child(run);
        return tree;
    }

    [[noreturn]] void tooDeep() const {
        throw Error(
            QStringLiteral("Die Vorlage enthält in „%1“ Felder, die mehr als %2 Ebenen tief ineinander "
                           "verschachtelt sind; solche Vorlagen werden nicht verarbeitet.")
                .arg(m_part)
                .arg(m_maxDepth),
            QStringLiteral("field nesting deeper than %1").arg(m_maxDepth));
    }

    const Names& n;
    int m_maxDepth;
    QString m_part;
};

// The characters of a field's instruction with the run each one comes from.
struct Instruction {
    CodeText code;
    std::vector<pugi::xml_node> runs; // style index -> run
};

// Reads the instruction of a field from the document: instrText as field syntax, text of
// nested fields' results (and of fields that stay fields) as literal characters.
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

// The run properties a field's result takes: those of the first run of its old result, or
// of the run that starts the field.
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

// A piece of result text and the run whose formatting it takes.
struct ResultPiece {
    QString text;
    pugi::xml_node formatRun;
};

bool isXmlChar(char16_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
}

// Inserts result runs in front of `before`.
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

bool isProperty(const pugi::xml_node& node, const Names& n) {
    return is(node, n.pPr) || is(node, n.rPr);
}

// Removes everything from the run `first` to the run `last` (both included) in document
// order. When they lie in different paragraphs, what is left of the last paragraph joins the
// first one, as deleting that stretch of text in a word processor does.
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

// Applies \* text formats to pieces, keeping each character's run where the length allows.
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

// Evaluates the fields of one part for one record.
// Every record's copy of a part repeats the template's instructions, so each distinct
// instruction is parsed once per merge. The key holds every property of the characters that
// parsing looks at. Instructions made of nested results can differ per record: the cache stops
// growing at a fixed number of entries and parses the rest each time.
class CodeCache {
public:
    struct Entry {
        FieldCode code;
        bool ours = false; // one of the merge's own field types
    };

    // The parsed instruction; `scratch` holds it when the cache is full.
    const Entry& parse(const CodeText& code, Entry& scratch) {
        // The characters, then where their style or kind changes (a run of one style is one entry).
        const size_t size = code.size();
        m_key.resize(size + 2);
        char16_t* out = m_key.data();
        *out++ = char16_t(size & 0xFFFFu);
        *out++ = char16_t(size >> 16);
        for (const CodeChar& c : code)
            *out++ = c.ch.unicode();
        int style = -1;
        int kind = 0;
        for (size_t i = 0; i < size; ++i) {
            const CodeChar& c = code[i];
            const int cKind = (c.literal ? 1 : 0) | (c.anchor ? 2 : 0);
            if (c.style == style && cKind == kind)
                continue;
            style = c.style;
            kind = cKind;
            const char16_t change[] = {char16_t(i & 0xFFFFu), char16_t(i >> 16), char16_t(kind),
                                       char16_t(uint32_t(style) & 0xFFFFu), char16_t(uint32_t(style) >> 16)};
            m_key.append(change, 5);
        }
        if (const auto found = m_entries.find(m_key); found != m_entries.end())
            return found->second;
        Entry& entry = m_entries.size() < kMaxEntries ? m_entries[m_key] : scratch;
        entry.code = parseFieldCode(code);
        entry.ours = mergeFieldTypes().contains(entry.code.type);
        return entry;
    }

    // The column a MERGEFIELD names (-1: none), looked up once per name.
    int column(const QString& name, const MergeTable& data) {
        const auto found = m_columns.constFind(name);
        if (found != m_columns.constEnd())
            return *found;
        const int index = data.columnIndex(name);
        m_columns.insert(name, index);
        return index;
    }

private:
    static constexpr size_t kMaxEntries = 4096;
    std::u16string m_key;
    std::unordered_map<std::u16string, Entry> m_entries;
    QHash<QString, int> m_columns;
};

class FieldEvaluator {
public:
    FieldEvaluator(const Names& names, const MergeTable& data, RecordState& state, const QLocale& locale,
                   CodeCache& cache)
        : n(names), m_data(data), m_state(state), m_locale(locale), m_cache(cache) {}

    void evaluate(std::vector<FieldTree>& trees) {
        for (FieldTree& tree : trees)
            for (auto& field : tree.top)
                evaluateField(*field);
    }

private:
    void evaluateField(Field& field) {
        for (Field::Child& child : field.children)
            if (!child.inResult)
                evaluateField(*child.field);
        Instruction instruction = readInstruction(field, n);
        CodeCache::Entry scratch;
        const CodeCache::Entry& parsed = m_cache.parse(instruction.code, scratch);
        if (!parsed.ours) {
            keepField(field);
            return;
        }
        std::vector<ResultPiece> pieces = compute(field, parsed.code, instruction);
        const pugi::xml_node before = field.begin;
        insertResult(pieces, before, n);
        if (field.simple)
            before.parent().remove_child(before);
        else
            removeRange(field.begin, field.end ? field.end : field.begin, n);
    }

    // A field that is not ours stays a field; merged fields inside its instruction become
    // instruction text, and fields in its result are merged.
    void keepField(Field& field) {
        if (!field.simple) {
            const pugi::xml_node stop = field.separate ? field.separate : field.end;
            int depth = 0;
            std::vector<pugi::xml_node> texts;
            for (pugi::xml_node node = nextNode(field.begin, field.begin.root(), false); node && node != stop;
                 node = nextNode(node, field.begin.root())) {
                if (is(node, n.fldChar)) {
                    const std::string kind = node.attribute(n.fldCharType.c_str()).value();
                    depth += kind == "begin" ? 1 : (kind == "end" ? -1 : 0);
                } else if (depth == 0 && is(node, n.t)) {
                    texts.push_back(node);
                }
            }
            for (pugi::xml_node t : texts)
                t.set_name(n.instrText.c_str());
        }
        for (Field::Child& child : field.children)
            if (child.inResult)
                evaluateField(*child.field);
    }

    QVariant columnValue(const QString& name) const {
        const int column = m_cache.column(name, m_data);
        if (column < 0)
            throw missingColumn(name, m_data);
        return m_data.value(m_state.record, column);
    }

public:
    static Error missingColumn(const QString& name, const MergeTable& data) {
        return Error(QStringLiteral(
                         "Das Seriendruckfeld „%1“ gibt es in der Datenquelle nicht. Vorhandene Spalten: %2")
                         .arg(name, data.headings.join(QStringLiteral(", "))),
                     QStringLiteral("MERGEFIELD %1 missing").arg(name));
    }

private:
    // The condition of IF, NEXTIF and SKIPIF: "operand operator operand".
    bool condition(const FieldCode& code, const QString& type, const Instruction& instruction) const {
        if (code.words.size() < 3 || code.words[1].quoted || !isComparisonOperator(code.words[1].plain()))
            throw Error(
                QStringLiteral("Das Feld „%1“ der Vorlage hat keinen gültigen Vergleich (erwartet: Ausdruck "
                               "Operator Ausdruck, z. B. { MERGEFIELD Geschlecht } = \"W\"; Operatoren: "
                               "= <> < <= > >=).")
                    .arg(plainText(instruction.code).simplified()),
                QStringLiteral("%1 without comparison").arg(type));
        return compareOperands(code.words[0].plain(), code.words[1].plain(), code.words[2].plain(), m_locale);
    }

    std::vector<ResultPiece> compute(const Field& field, const FieldCode& code,
                                     const Instruction& instruction) {
        const CodeSwitch* star = code.findSwitch(QLatin1Char('*'));
        const bool charFormat =
            star && star->argument.plain().compare(QLatin1String("CHARFORMAT"), Qt::CaseInsensitive) == 0;
        const pugi::xml_node format = resultFormatRun(field, n, charFormat);
        std::vector<ResultPiece> pieces;
        if (code.type == QLatin1String("MERGEFIELD")) {
            if (code.words.empty())
                throw Error(
                    QStringLiteral("Ein Seriendruckfeld (MERGEFIELD) der Vorlage nennt keinen Feldnamen."),
                    QStringLiteral("MERGEFIELD without name"));
            const QVariant value = columnValue(code.words[0].plain());
            pieces.push_back(ResultPiece{mergeFieldText(value, code), format});
        } else if (code.type == QLatin1String("IF")) {
            const bool yes = condition(code, code.type, instruction);
            const size_t index = yes ? 3 : 4;
            if (index < code.words.size())
                pieces = piecesOf(code.words[index].text, instruction, format);
            for (const CodeSwitch& s : code.switches)
                if (s.key == QLatin1Char('*'))
                    formatPieces(pieces, s.argument.plain(), m_locale);
        } else if (code.type == QLatin1String("NEXT")) {
            nextRecord();
        } else if (code.type == QLatin1String("NEXTIF")) {
            if (condition(code, code.type, instruction))
                nextRecord();
        } else if (code.type == QLatin1String("SKIPIF")) {
            if (condition(code, code.type, instruction) && m_state.allowSkip)
                throw SkipRecord{};
        } else if (code.type == QLatin1String("MERGEREC")) {
            pieces.push_back(
                ResultPiece{QString::number(std::min(m_state.record + 1, int(m_data.rows.size()))), format});
        } else if (code.type == QLatin1String("MERGESEQ")) {
            pieces.push_back(ResultPiece{QString::number(m_state.sequence), format});
        }
        return pieces;
    }

    // Past the last record the fields of the copy stay empty.
    void nextRecord() { m_state.record = std::min(m_state.record + 1, int(m_data.rows.size())); }

    QString mergeFieldText(const QVariant& value, const FieldCode& code) const {
        QString text = valueText(value, m_locale);
        if (const CodeSwitch* date = code.findSwitch(QLatin1Char('@')); date && date->hasArgument) {
            if (const auto dt = dateValue(value, m_locale))
                text = formatDatePicture(*dt, date->argument.plain(), m_locale);
        } else if (const CodeSwitch* number = code.findSwitch(QLatin1Char('#'));
                   number && number->hasArgument) {
            if (const auto d = numberValue(value, m_locale))
                text = formatNumberPicture(*d, number->argument.plain(), m_locale);
        }
        for (const CodeSwitch& s : code.switches)
            if (s.key == QLatin1Char('*'))
                text = applyTextFormat(text, s.argument.plain(), m_locale);
        if (!text.isEmpty()) {
            if (const CodeSwitch* before = code.findSwitch(QLatin1Char('b')); before && before->hasArgument)
                text.prepend(before->argument.plain());
            if (const CodeSwitch* after = code.findSwitch(QLatin1Char('f')); after && after->hasArgument)
                text.append(after->argument.plain());
        }
        return text;
    }

    // The chosen text of an IF with the formatting of the runs it was typed in.
    static std::vector<ResultPiece> piecesOf(const CodeText& text, const Instruction& instruction,
                                             const pugi::xml_node& fallback) {
        std::vector<ResultPiece> pieces;
        int currentStyle = -2;
        for (const CodeChar& c : text) {
            if (c.anchor)
                continue;
            if (c.style != currentStyle || pieces.empty()) {
                const pugi::xml_node run = c.style >= 0 && size_t(c.style) < instruction.runs.size()
                                               ? instruction.runs[size_t(c.style)]
                                               : fallback;
                pieces.push_back(ResultPiece{{}, run});
                currentStyle = c.style;
            }
            pieces.back().text += c.ch;
        }
        return pieces;
    }

    const Names& n;
    const MergeTable& m_data;
    RecordState& m_state;
    const QLocale& m_locale;
    CodeCache& m_cache;
};

// The MERGEFIELD names and whether a merge field occurs at all, for the checks before merging.
struct FieldSummary {
    QStringList mergeFieldNames;
    bool hasMergeFields = false;
};

void summarize(const std::vector<FieldTree>& trees, const Names& n, FieldSummary& summary) {
    std::vector<const Field*> pending;
    for (const FieldTree& tree : trees)
        for (const auto& f : tree.top)
            pending.push_back(f.get());
    while (!pending.empty()) {
        const Field* field = pending.back();
        pending.pop_back();
        const FieldCode code = parseFieldCode(readInstruction(*field, n).code);
        if (mergeFieldTypes().contains(code.type))
            summary.hasMergeFields = true;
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

// One XML part of the template, parsed once and cloned per record.
struct TemplatePart {
    QString name;
    pugi::xml_document doc;
    Names names;
    FieldSummary summary;
};

QString relsPathOf(const QString& part) {
    const int slash = int(part.lastIndexOf(QLatin1Char('/')));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

// Resolves a relationship target relative to the folder of its source part.
QString resolveTarget(const QString& sourcePart, const QString& target) {
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    const int slash = int(sourcePart.lastIndexOf(QLatin1Char('/')));
    QString path = sourcePart.left(slash + 1) + target;
    return QDir::cleanPath(path);
}

// A field instruction (an instruction run or a simple field) that names a bookmark of `renamed`
// is made to name its new name.
void renameBookmarkReference(const pugi::xml_node& node, const Names& n,
                             const QHash<QString, QString>& renamed) {
    if (is(node, n.instrText)) {
        QString text = QString::fromUtf8(node.text().get());
        if (renameBookmarkWords(text, renamed))
            node.text().set(text.toUtf8().constData());
    } else if (is(node, n.fldSimple)) {
        pugi::xml_attribute instr = node.attribute(n.instr.c_str());
        QString text = QString::fromUtf8(instr.value());
        if (renameBookmarkWords(text, renamed))
            instr.set_value(text.toUtf8().constData());
    }
}

// The same for every field instruction under `root`.
void renameBookmarkReferences(const pugi::xml_node& root, const Names& n,
                              const QHash<QString, QString>& renamed) {
    if (renamed.isEmpty())
        return;
    for (pugi::xml_node node = root.first_child(); node; node = nextNode(node, root))
        if (node.type() == pugi::node_element)
            renameBookmarkReference(node, n, renamed);
}

// Whether an instruction under `root` names one of the bookmarks (lower-case names).
bool refersToBookmarks(const pugi::xml_node& root, const Names& n, const QSet<QString>& lowerNames) {
    if (lowerNames.isEmpty())
        return false;
    for (pugi::xml_node node = root.first_child(); node; node = nextNode(node, root)) {
        if (is(node, n.instrText) && namesBookmark(QString::fromUtf8(node.text().get()), lowerNames))
            return true;
        if (is(node, n.fldSimple) &&
            namesBookmark(QString::fromUtf8(node.attribute(n.instr.c_str()).value()), lowerNames))
            return true;
    }
    return false;
}

class MergeEngine {
public:
    MergeEngine(const QString& templatePath, const MergeTable& data, const MergeLimits& limits)
        : m_templatePath(templatePath), m_data(data), m_limits(limits),
          m_package(templatePath, limits.maxEntryBytes), m_budget(limits.maxOutputBytes) {}

    MergeResult run(const QString& outputPath, const std::function<void(int, int)>& progress) {
        load();
        check();
        SafeFileWriter writer(outputPath);
        PackageWriter out(writer.tempPath());
        merge(out, progress);
        out.close();
        writer.commit();
        return m_result;
    }

private:
    struct HeaderInfo {
        QString type;
        std::unique_ptr<TemplatePart> part;
        QByteArray rels; // the part's own relationships, copied with every merged copy
        // Copied and merged for each record: it holds merge fields, or fields that refer to a
        // bookmark of the body (which has a name of its own in each record's copy).
        bool perRecord = false;
    };

    void load() {
        if (!m_package.contains(QStringLiteral("[Content_Types].xml")))
            throw Error(
                QStringLiteral("Die Datei „%1“ ist kein Word-Dokument (DOCX).").arg(shown(m_templatePath)),
                QStringLiteral("no [Content_Types].xml"));
        parsePart(m_contentTypes, m_package.read(QStringLiteral("[Content_Types].xml")),
                  QStringLiteral("[Content_Types].xml"), m_templatePath);
        m_mainPart = QStringLiteral("word/document.xml");
        if (m_package.contains(QStringLiteral("_rels/.rels"))) {
            pugi::xml_document rels;
            parsePart(rels, m_package.read(QStringLiteral("_rels/.rels")), QStringLiteral("_rels/.rels"),
                      m_templatePath);
            for (pugi::xml_node rel : rels.document_element().children())
                if (std::strcmp(rel.attribute("Type").value(), kOfficeDocumentRel) == 0)
                    m_mainPart = resolveTarget(QString(), QString::fromUtf8(rel.attribute("Target").value()));
        }
        m_mainPart = m_package.find(m_mainPart);
        if (m_mainPart.isEmpty())
            throw Error(
                QStringLiteral("Die Datei „%1“ ist kein Word-Dokument (DOCX): der Dokumentteil fehlt.")
                    .arg(shown(m_templatePath)),
                QStringLiteral("no main document part"));
        m_main = loadPart(m_mainPart);
        m_body = m_main->doc.document_element().child(m_main->names.body.c_str());
        if (!m_body)
            throw Error(
                QStringLiteral("Die Datei „%1“ ist kein Word-Dokument (DOCX): der Dokumentinhalt fehlt.")
                    .arg(shown(m_templatePath)),
                QStringLiteral("no w:body"));
        m_mainRelsPart = relsPathOf(m_mainPart);
        if (m_package.contains(m_mainRelsPart)) {
            m_mainRelsPart = m_package.find(m_mainRelsPart);
            parsePart(m_mainRels, m_package.read(m_mainRelsPart), m_mainRelsPart, m_templatePath);
        } else {
            m_mainRels.append_child("Relationships").append_attribute("xmlns") =
                "http://schemas.openxmlformats.org/package/2006/relationships";
        }
        for (pugi::xml_node rel : m_mainRels.document_element().children()) {
            const QString type = QString::fromUtf8(rel.attribute("Type").value());
            const QString id = QString::fromUtf8(rel.attribute("Id").value());
            m_relIds.insert(id);
            if (QString::fromUtf8(rel.attribute("TargetMode").value()) == QLatin1String("External"))
                continue;
            const QString target =
                m_package.find(resolveTarget(m_mainPart, QString::fromUtf8(rel.attribute("Target").value())));
            if (target.isEmpty())
                continue;
            if (type.endsWith(QLatin1String("/header")) || type.endsWith(QLatin1String("/footer"))) {
                HeaderInfo info{type, loadPart(target), {}};
                if (m_package.contains(relsPathOf(target)))
                    info.rels = m_package.read(relsPathOf(target));
                m_headers.insert(id, std::make_shared<HeaderInfo>(std::move(info)));
            } else if (type.endsWith(QLatin1String("/footnotes"))) {
                m_footnotes = loadPart(target);
            } else if (type.endsWith(QLatin1String("/endnotes"))) {
                m_endnotes = loadPart(target);
            } else if (type.endsWith(QLatin1String("/settings"))) {
                m_settingsPart = target;
            } else if (type.endsWith(QLatin1String("/vbaProject"))) {
                // The merged document is a plain .docx: macros of a .docm/.dotm stay behind.
                m_dropParts.insert(target);
                m_dropParts.insert(relsPathOf(target));
                m_dropRelIds.insert(id);
            }
        }
        for (const QString& entry : m_package.entries())
            if (entry.endsWith(QLatin1String("vbaData.xml"), Qt::CaseInsensitive))
                m_dropParts.insert(entry);
        QSet<QString> bodyBookmarks;
        for (pugi::xml_node node = m_body.first_child(); node; node = nextNode(node, m_body))
            if (is(node, m_main->names.bookmarkStart))
                bodyBookmarks.insert(
                    QString::fromUtf8(node.attribute(m_main->names.name.c_str()).value()).toLower());
        for (const auto& header : std::as_const(m_headers))
            header->perRecord =
                header->part->summary.hasMergeFields ||
                refersToBookmarks(header->part->doc.document_element(), header->part->names, bodyBookmarks);
    }

    std::unique_ptr<TemplatePart> loadPart(const QString& name) {
        auto part = std::make_unique<TemplatePart>();
        part->name = name;
        const QByteArray bytes = m_package.read(name);
        if (name == m_mainPart)
            requireRoomForCopies(bytes);
        parsePart(part->doc, bytes, name, m_templatePath);
        part->names = namesOf(part->doc.document_element());
        isolateFieldChars(part->doc.document_element(), part->names);
        FieldScanner scanner(part->names, m_limits.maxFieldDepth, name);
        const auto trees = scanner.scan(part->doc.document_element());
        summarize(trees, part->names, part->summary);
        return part;
    }

    // Every record's copy of the main document writes about the part's text again: a part that
    // cannot fit the budget that often is refused before it is parsed (its tree takes several
    // times its size). NEXT fields put several records into one copy; every "NEXT" in the text
    // is counted as one, so the estimate never comes out too high.
    void requireRoomForCopies(const QByteArray& bytes) const {
        const qint64 records = qint64(m_data.rows.size());
        const qint64 nexts = bytes.count("NEXT");
        const qint64 copies = (records + nexts) / (nexts + 1);
        const qint64 perCopy = significantXmlBytes(bytes);
        m_budget.require(
            perCopy * copies,
            QStringLiteral("%1 copies of %2 bytes of %3").arg(copies).arg(perCopy).arg(m_mainPart));
    }

    // Every field name must be a column before anything is written.
    void check() {
        std::vector<const TemplatePart*> parts{m_main.get()};
        for (const auto& h : m_headers)
            parts.push_back(h->part.get());
        if (m_footnotes)
            parts.push_back(m_footnotes.get());
        if (m_endnotes)
            parts.push_back(m_endnotes.get());
        for (const TemplatePart* part : parts)
            for (const QString& name : part->summary.mergeFieldNames)
                if (m_data.columnIndex(name) < 0)
                    throw FieldEvaluator::missingColumn(name, m_data);
        if (m_data.rows.isEmpty())
            throw Error(
                QStringLiteral("Die Datenquelle enthält keine Datensätze; es wurde kein Dokument erzeugt."),
                QStringLiteral("no records"));
    }

    // Merges the fields of `root` (a clone of a template part) for the record in `state`.
    void mergeFields(const pugi::xml_node& root, const Names& names, const QString& partName,
                     RecordState& state) {
        FieldScanner scanner(names, m_limits.maxFieldDepth, partName);
        std::vector<FieldTree> trees = scanner.scan(root);
        FieldEvaluator evaluator(names, m_data, state, m_locale, m_codes);
        evaluator.evaluate(trees);
    }

    QString newRelId() {
        QString id;
        do {
            id = QStringLiteral("rIdM%1").arg(++m_relCounter);
        } while (m_relIds.contains(id));
        m_relIds.insert(id);
        return id;
    }

    QString newPartName(const QString& original) {
        const QFileInfo info(original);
        const QString folder = m_mainPart.left(m_mainPart.lastIndexOf(QLatin1Char('/')) + 1);
        QString name;
        do {
            name = folder + QStringLiteral("%1_m%2.xml").arg(info.completeBaseName()).arg(++m_partCounter);
        } while (m_package.contains(name));
        return name;
    }

    // The content type of a part as the template declares it; parts covered only by the
    // package's default for .xml get the type of their relationship.
    QString contentTypeOf(const QString& part, const QString& relType) const {
        for (pugi::xml_node o : m_contentTypes.document_element().children("Override"))
            if (QString::fromUtf8(o.attribute("PartName").value())
                    .compare(QLatin1Char('/') + part, Qt::CaseInsensitive) == 0)
                return QString::fromUtf8(o.attribute("ContentType").value());
        return relType.endsWith(QLatin1String("/footer"))
                   ? QStringLiteral(
                         "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml")
                   : QStringLiteral(
                         "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml");
    }

    // wp:docPr, whatever its prefix.
    static bool isDrawingProperties(const pugi::xml_node& node) {
        const char* name = node.name();
        const char* colon = std::strchr(name, ':');
        return std::strcmp(colon ? colon + 1 : name, "docPr") == 0;
    }

    // Gives the drawings of a copy ids of their own (a document wants them unique).
    void renumberDrawings(const pugi::xml_node& root) {
        for (pugi::xml_node node = root.first_child(); node; node = nextNode(node, root))
            if (node.type() == pugi::node_element && isDrawingProperties(node))
                if (pugi::xml_attribute id = node.attribute("id"))
                    id.set_value(++m_drawingCounter);
    }

    // A merged copy of a header or footer for one record; returns its relationship id.
    QString mergeHeader(const HeaderInfo& header, const QString& relType, int startRecord, int sequence,
                        const QHash<QString, QString>& renamedBookmarks, PackageWriter& out) {
        const TemplatePart& part = *header.part;
        pugi::xml_document copy;
        copy.append_copy(part.doc.document_element());
        RecordState state{startRecord, sequence, false};
        mergeFields(copy.document_element(), part.names, part.name, state);
        renameBookmarkReferences(copy.document_element(), part.names, renamedBookmarks);
        renumberDrawings(copy.document_element());
        const QString name = newPartName(part.name);
        out.add(name, printDocument(copy, m_budget));
        if (!header.rels.isEmpty()) {
            m_budget.charge(header.rels.size());
            out.add(relsPathOf(name), header.rels);
        }
        const QString id = newRelId();
        pugi::xml_node rel = m_mainRels.document_element().append_child("Relationship");
        rel.append_attribute("Id") = id.toUtf8().constData();
        rel.append_attribute("Type") = relType.toUtf8().constData();
        rel.append_attribute("Target") =
            name.mid(name.lastIndexOf(QLatin1Char('/')) + 1).toUtf8().constData();
        pugi::xml_node o = m_contentTypes.document_element().append_child("Override");
        o.append_attribute("PartName") = (QLatin1Char('/') + name).toUtf8().constData();
        o.append_attribute("ContentType") = contentTypeOf(part.name, relType).toUtf8().constData();
        return id;
    }

    // The notes part of the output: the template's separators and one merged copy of each
    // note per record that refers to it.
    struct NotesOutput {
        TemplatePart* part = nullptr;
        pugi::xml_document doc;
        std::map<std::string, pugi::xml_node> originals;
        int nextId = 1;
        std::string noteName;

        void init(TemplatePart* p, const std::string& name) {
            part = p;
            noteName = name;
            doc.append_copy(p->doc.document_element());
            pugi::xml_node root = doc.document_element();
            for (pugi::xml_node note = p->doc.document_element().first_child(); note;
                 note = note.next_sibling()) {
                if (!is(note, noteName))
                    continue;
                nextId = std::max(nextId, note.attribute(p->names.id.c_str()).as_int() + 1);
                const std::string type = note.attribute(p->names.type.c_str()).value();
                if (type.empty() || type == "normal")
                    originals[note.attribute(p->names.id.c_str()).value()] = note;
            }
            for (pugi::xml_node note = root.first_child(); note;) {
                pugi::xml_node next = note.next_sibling();
                const std::string type = note.attribute(p->names.type.c_str()).value();
                if (is(note, noteName) && (type.empty() || type == "normal"))
                    root.remove_child(note);
                note = next;
            }
        }
    };

    void mergeNote(NotesOutput& notes, pugi::xml_node reference, const Names& n, int startRecord,
                   int sequence) {
        if (!notes.part)
            return;
        pugi::xml_attribute id = reference.attribute(n.id.c_str());
        const auto found = notes.originals.find(id.value());
        if (found == notes.originals.end())
            return;
        pugi::xml_node copy = notes.doc.document_element().append_copy(found->second);
        const int newId = notes.nextId++;
        copy.attribute(notes.part->names.id.c_str()).set_value(newId);
        RecordState state{startRecord, sequence, false};
        mergeFields(copy, notes.part->names, notes.part->name, state);
        id.set_value(newId);
    }

    // Ids, headers, footers and notes of one record's copy of the body.
    void finishCopy(const pugi::xml_node& body, int startRecord, int sequence, PackageWriter& out) {
        const Names& n = m_main->names;
        std::vector<pugi::xml_node> sections, footnoteRefs, endnoteRefs, instructions;
        std::map<std::string, int> bookmarks;
        QHash<QString, QString> renamedBookmarks; // lower-case name in the template -> name in the copy
        for (pugi::xml_node node = body.first_child(); node; node = nextNode(node, body)) {
            if (node.type() != pugi::node_element)
                continue;
            if (isDrawingProperties(node)) {
                if (pugi::xml_attribute id = node.attribute("id"))
                    id.set_value(++m_drawingCounter);
            } else if (is(node, n.p) || is(node, n.tr)) {
                // Optional ids that must be unique in a document: copies simply go without them.
                node.remove_attribute("w14:paraId");
                node.remove_attribute("w14:textId");
            } else if (is(node, n.sectPr)) {
                sections.push_back(node);
            } else if (is(node, n.instrText) || is(node, n.fldSimple)) {
                instructions.push_back(node);
            } else if (is(node, n.footnoteReference)) {
                footnoteRefs.push_back(node);
            } else if (is(node, n.endnoteReference)) {
                endnoteRefs.push_back(node);
            } else if (is(node, n.bookmarkStart) || is(node, n.bookmarkEnd)) {
                pugi::xml_attribute id = node.attribute(n.id.c_str());
                auto [it, added] = bookmarks.emplace(id.value(), 0);
                if (added)
                    it->second = ++m_bookmarkCounter;
                id.set_value(it->second);
                if (pugi::xml_attribute name = node.attribute(n.name.c_str()); name && sequence > 1) {
                    const QString old = QString::fromUtf8(name.value());
                    const QString renamed = bookmarkNameForCopy(old, sequence);
                    renamedBookmarks.insert(old.toLower(), renamed);
                    name.set_value(renamed.toUtf8().constData());
                }
            }
        }
        if (!renamedBookmarks.isEmpty())
            for (pugi::xml_node instruction : instructions)
                renameBookmarkReference(instruction, n, renamedBookmarks);
        std::map<QString, QString> merged;
        for (pugi::xml_node sect : sections) {
            for (pugi::xml_node ref = sect.first_child(); ref; ref = ref.next_sibling()) {
                if (!is(ref, n.headerReference) && !is(ref, n.footerReference))
                    continue;
                pugi::xml_attribute rid = ref.attribute(n.rid.c_str());
                const QString id = QString::fromUtf8(rid.value());
                const auto header = m_headers.constFind(id);
                if (header == m_headers.constEnd() || !(*header)->perRecord)
                    continue;
                auto done = merged.find(id);
                if (done == merged.end())
                    done = merged
                               .emplace(id, mergeHeader(**header, (*header)->type, startRecord, sequence,
                                                        renamedBookmarks, out))
                               .first;
                rid.set_value(done->second.toUtf8().constData());
            }
        }
        // Each record starts on a new page.
        if (!sections.empty())
            setSectionType(sections.front(), n);
        for (pugi::xml_node ref : footnoteRefs)
            mergeNote(m_footnotesOut, ref, n, startRecord, sequence);
        for (pugi::xml_node ref : endnoteRefs)
            mergeNote(m_endnotesOut, ref, n, startRecord, sequence);
    }

    static void setSectionType(pugi::xml_node sect, const Names& n) {
        sect.remove_child(n.type.c_str());
        pugi::xml_node before = sect.first_child();
        while (before && (is(before, n.headerReference) || is(before, n.footerReference) ||
                          is(before, n.footnotePr) || is(before, n.endnotePr)))
            before = before.next_sibling();
        pugi::xml_node type =
            before ? sect.insert_child_before(n.type.c_str(), before) : sect.append_child(n.type.c_str());
        type.append_attribute(n.val.c_str()) = "nextPage";
    }

    // A copy that is followed by another one ends its last section in its last paragraph.
    static void moveSectionIntoParagraph(pugi::xml_node body, const Names& n) {
        pugi::xml_node sect = body.last_child();
        if (!is(sect, n.sectPr))
            return;
        pugi::xml_node last = sect.previous_sibling();
        while (last && last.type() != pugi::node_element)
            last = last.previous_sibling();
        pugi::xml_node pPr = is(last, n.p) ? last.child(n.pPr.c_str()) : pugi::xml_node();
        if (!is(last, n.p) || (pPr && pPr.child(n.sectPr.c_str()))) {
            last = body.insert_child_before(n.p.c_str(), sect);
            pPr = {};
        }
        if (!pPr)
            pPr = last.prepend_child(n.pPr.c_str());
        const pugi::xml_node change = pPr.child(n.pPrChange.c_str());
        if (change)
            pPr.insert_move_before(sect, change);
        else
            pPr.append_move(sect);
    }

    // Writes a copy of the body; a placeholder stands for the next piece of text that no record
    // changes.
    void appendBody(std::string& out, const pugi::xml_node& body) {
        BoundedWriter writer(out, m_budget);
        auto piece = m_staticText.cbegin();
        for (pugi::xml_node child = body.first_child(); child; child = child.next_sibling()) {
            if (std::strcmp(child.name(), kStaticPlaceholder) == 0 && piece != m_staticText.cend()) {
                writer.write(piece->data(), piece->size());
                ++piece;
            } else
                child.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
        }
    }

    // Splits the template's body into what the merge must work on per record and what it may
    // write as it stands: top-level elements without fields (and outside every field's span),
    // without ids to renumber, notes or section breaks are serialized once.
    void planBody(const pugi::xml_node& finalSect) {
        const Names& n = m_main->names;
        std::vector<pugi::xml_node> children;
        std::unordered_map<const void*, size_t> indexOf;
        for (pugi::xml_node c = m_body.first_child(); c; c = c.next_sibling()) {
            if (c == finalSect)
                continue;
            indexOf[c.internal_object()] = children.size();
            children.push_back(c);
        }
        std::vector<bool> dynamic(children.size(), false);
        if (!dynamic.empty())
            dynamic.back() = true; // the last one takes the section break of each copy
        const auto topIndex = [&](pugi::xml_node node) -> size_t {
            while (node && node.parent() != m_body)
                node = node.parent();
            const auto found = indexOf.find(node.internal_object());
            return found == indexOf.end() ? 0 : found->second;
        };
        FieldScanner scanner(n, m_limits.maxFieldDepth, m_mainPart);
        for (const FieldTree& tree : scanner.scan(m_body))
            for (const auto& field : tree.top) {
                const size_t from = topIndex(field->begin);
                const size_t to = topIndex(field->end ? field->end : field->begin);
                for (size_t i = from; i <= to && i < dynamic.size(); ++i)
                    dynamic[i] = true;
            }
        for (size_t i = 0; i < children.size(); ++i) {
            for (pugi::xml_node node = children[i]; node && !dynamic[i]; node = nextNode(node, children[i])) {
                if (node.type() != pugi::node_element)
                    continue;
                dynamic[i] = is(node, n.fldChar) || is(node, n.fldSimple) || is(node, n.instrText) ||
                             is(node, n.bookmarkStart) || is(node, n.bookmarkEnd) || is(node, n.sectPr) ||
                             is(node, n.footnoteReference) || is(node, n.endnoteReference) ||
                             isDrawingProperties(node);
                if (node == children[i] && !node.first_child())
                    break;
            }
        }
        m_plan.clear();
        m_staticText.clear();
        // The unchanging pieces are held once, apart from what the merge writes.
        OutputBudget staticBudget(m_limits.maxOutputBytes);
        for (size_t i = 0; i < children.size(); ++i) {
            if (dynamic[i]) {
                m_plan.push_back(children[i]);
                continue;
            }
            if (i == 0 || dynamic[i - 1]) {
                m_plan.push_back(pugi::xml_node());
                m_staticText.emplace_back();
            }
            for (pugi::xml_node node = children[i]; node; node = nextNode(node, children[i])) {
                node.remove_attribute("w14:paraId");
                node.remove_attribute("w14:textId");
                if (node == children[i] && !node.first_child())
                    break;
            }
            BoundedWriter writer(m_staticText.back(), staticBudget);
            children[i].print(writer, "", pugi::format_raw, pugi::encoding_utf8);
        }
    }

    // The main document's text up to the body's start tag and from its end tag on.
    std::pair<std::string, std::string> documentShell() {
        const Names& n = m_main->names;
        pugi::xml_document shell;
        const pugi::xml_node root = m_main->doc.document_element();
        pugi::xml_node copy = shell.append_child(root.name());
        for (const pugi::xml_attribute& a : root.attributes())
            copy.append_copy(a);
        for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
            if (is(child, n.body))
                copy.append_child(n.body.c_str())
                    .append_child(pugi::node_pcdata)
                    .set_value("TAVIK-BODY-MARKER");
            else
                copy.append_copy(child);
        }
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
        BoundedWriter writer(text, m_budget);
        copy.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
        const std::string marker = "TAVIK-BODY-MARKER";
        const size_t at = text.find(marker);
        return {text.substr(0, at), text.substr(at + marker.size())};
    }

    void merge(PackageWriter& out, const std::function<void(int, int)>& progress) {
        const Names& n = m_main->names;
        if (m_footnotes)
            m_footnotesOut.init(m_footnotes.get(), n.footnote);
        if (m_endnotes)
            m_endnotesOut.init(m_endnotes.get(), n.endnote);
        pugi::xml_node finalSect;
        for (pugi::xml_node c = m_body.last_child(); c; c = c.previous_sibling())
            if (c.type() == pugi::node_element) {
                if (is(c, n.sectPr))
                    finalSect = c;
                break;
            }
        planBody(finalSect);
        auto [head, tail] = documentShell();
        std::string document = std::move(head);
        // The document is deflated in pieces while the merge goes on; the budget has counted
        // every piece already.
        DeflatingPart deflating;
        const auto handOver = [&](size_t atLeast) {
            if (document.size() < atLeast)
                return;
            deflating.append(std::move(document));
            document = std::string();
        };
        pugi::xml_document scratch[2];
        int current = 0;
        bool pending = false;
        const int total = int(m_data.rows.size());
        int record = 0;
        int sequence = 0;
        while (record < total) {
            pugi::xml_document& doc = scratch[current];
            doc.reset();
            pugi::xml_node body = doc.append_child(n.body.c_str());
            for (const pugi::xml_node& child : m_plan) {
                if (child)
                    body.append_copy(child);
                else
                    body.append_child(kStaticPlaceholder);
            }
            if (finalSect)
                body.append_copy(finalSect);
            else
                body.append_child(n.sectPr.c_str());
            RecordState state{record, sequence + 1, true};
            try {
                mergeFields(body, n, m_mainPart, state);
            } catch (const SkipRecord&) {
                record = state.record + 1;
                if (progress)
                    progress(std::min(record, total), total);
                continue;
            }
            ++sequence;
            finishCopy(body, record, sequence, out);
            if (pending) {
                pugi::xml_node previous = scratch[1 - current].document_element();
                moveSectionIntoParagraph(previous, n);
                appendBody(document, previous);
                scratch[1 - current].reset();
                handOver(kDeflateChunkBytes);
            }
            pending = true;
            current = 1 - current;
            record = state.record + 1;
            if (progress)
                progress(std::min(record, total), total);
        }
        if (!pending)
            throw Error(QStringLiteral(
                            "Alle Datensätze wurden übersprungen (SKIPIF); es wurde kein Dokument erzeugt."),
                        QStringLiteral("every record skipped"));
        appendBody(document, scratch[1 - current].document_element());
        document += tail;
        handOver(0);
        m_result.mergedRecords = sequence;
        writeParts(out, deflating.finish());
    }

    void writeParts(PackageWriter& out, DeflatingPart::Result document) {
        // Headers and footers merged per record replace the template's own in every section:
        // the originals, with their unmerged fields and their relationships, stay behind.
        for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it)
            if ((*it)->perRecord) {
                m_dropParts.insert((*it)->part->name);
                m_dropParts.insert(relsPathOf((*it)->part->name));
                m_dropRelIds.insert(it.key());
            }
        QSet<QString> written{m_mainPart, m_mainRelsPart, QStringLiteral("[Content_Types].xml")};
        out.addDeflated(m_mainPart, std::move(document));
        // The merged document is an ordinary document: no longer a main document of a merge,
        // no longer a template, without macros.
        pugi::xml_node types = m_contentTypes.document_element();
        for (pugi::xml_node o = types.first_child(); o;) {
            pugi::xml_node next = o.next_sibling();
            const QString partName = QString::fromUtf8(o.attribute("PartName").value()).mid(1);
            if (partName.compare(m_mainPart, Qt::CaseInsensitive) == 0)
                o.attribute("ContentType").set_value(kDocumentMainType);
            for (const QString& drop : m_dropParts)
                if (partName.compare(drop, Qt::CaseInsensitive) == 0) {
                    types.remove_child(o);
                    break;
                }
            o = next;
        }
        pugi::xml_node rels = m_mainRels.document_element();
        for (pugi::xml_node rel = rels.first_child(); rel;) {
            pugi::xml_node next = rel.next_sibling();
            if (m_dropRelIds.contains(QString::fromUtf8(rel.attribute("Id").value())))
                rels.remove_child(rel);
            rel = next;
        }
        if (!m_settingsPart.isEmpty()) {
            pugi::xml_document settings;
            parsePart(settings, m_package.read(m_settingsPart), m_settingsPart, m_templatePath);
            const Names sn = namesOf(settings.document_element());
            settings.document_element().remove_child(sn.mailMerge.c_str());
            out.add(m_settingsPart, printDocument(settings, m_budget));
            written.insert(m_settingsPart);
        }
        if (m_footnotes) {
            out.add(m_footnotes->name, printDocument(m_footnotesOut.doc, m_budget));
            written.insert(m_footnotes->name);
        }
        if (m_endnotes) {
            out.add(m_endnotes->name, printDocument(m_endnotesOut.doc, m_budget));
            written.insert(m_endnotes->name);
        }
        out.add(m_mainRelsPart, printDocument(m_mainRels, m_budget));
        out.add(QStringLiteral("[Content_Types].xml"), printDocument(m_contentTypes, m_budget));
        for (const QString& entry : m_package.entries()) {
            if (entry.isEmpty() || entry.endsWith(QLatin1Char('/')) || written.contains(entry) ||
                m_dropParts.contains(entry))
                continue;
            out.copy(m_package, entry);
        }
    }

    QString m_templatePath;
    const MergeTable& m_data;
    MergeLimits m_limits;
    PackageReader m_package;
    OutputBudget m_budget;
    QLocale m_locale;
    CodeCache m_codes;
    pugi::xml_document m_contentTypes;
    pugi::xml_document m_mainRels;
    QString m_mainPart, m_mainRelsPart, m_settingsPart;
    std::unique_ptr<TemplatePart> m_main, m_footnotes, m_endnotes;
    NotesOutput m_footnotesOut, m_endnotesOut;
    pugi::xml_node m_body;
    QHash<QString, std::shared_ptr<HeaderInfo>> m_headers;
    std::vector<pugi::xml_node> m_plan;    // per body element: itself, or null for a static piece
    std::vector<std::string> m_staticText; // the static pieces, serialized once
    QSet<QString> m_relIds, m_dropParts, m_dropRelIds;
    int m_relCounter = 0, m_partCounter = 0, m_drawingCounter = 0, m_bookmarkCounter = 0;
    MergeResult m_result;
};

} // namespace

MergeResult mergeDocument(const QString& templatePath, const MergeTable& data, const QString& outputPath,
                          const MergeLimits& limits,
                          const std::function<void(int done, int total)>& progress) {
    if (templatePath.trimmed().isEmpty())
        throw Error(QStringLiteral("Es ist keine Vorlage angegeben."), QStringLiteral("empty template path"));
    MergeEngine engine(templatePath, data, limits);
    return engine.run(outputPath, progress);
}

} // namespace platform::word
