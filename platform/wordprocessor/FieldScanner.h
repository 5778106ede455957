#pragma once

#include "platform/wordprocessor/FieldCode.h"
#include "platform/wordprocessor/WordXml.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace platform::word::docx {

// Every fldChar gets a run of its own, so that a field's bounds are whole runs and a result
// can be put in front of its first run.
void isolateFieldChars(const pugi::xml_node& root, const Names& n);

// A field found in a part: a complex field (runs of its begin, separate and end characters)
// or a simple field (its fldSimple element in `begin`).
struct Field {
    bool simple = false;
    pugi::xml_node begin, separate, end;
    Field* parent = nullptr;
    // Set by the merge once the field has given way to its result.
    bool replaced = false;
    struct Child {
        std::unique_ptr<Field> field;
        bool inResult;
    };
    std::vector<Child> children;
};

struct FieldTree {
    std::vector<std::unique_ptr<Field>> top;
};

// The field types the merge evaluates (MERGEFIELD, IF, NEXT, NEXTIF, SKIPIF, MERGEREC,
// MERGESEQ); every other field stays a field.
const QSet<QString>& mergeFieldTypes();

// Finds the fields of a part: simple fields, complex fields (also split over many runs and
// paragraphs) and the fields nested in them. Text boxes are scopes of their own: a field
// never reaches into or out of one. An unclosed field or fields nested deeper than
// `maxDepth` throw Error naming the part; stray separators and ends are dropped.
class FieldScanner {
public:
    FieldScanner(const Names& names, int maxDepth, QString partName);

    // One tree per scope: the part itself first, then its text boxes as they are met (a text
    // box found while scanning a scope is scanned after it).
    std::vector<FieldTree> scan(const pugi::xml_node& root);

private:
    FieldTree scanScope(const pugi::xml_node& scope, std::vector<pugi::xml_node>& scopes);
    // A field character in its run: a begin opens a field (in `stack`, the open fields), a
    // separator or an end belongs to the innermost open one; one without a field is `stray`.
    void takeFieldChar(const pugi::xml_node& node, FieldTree& tree, std::vector<Field*>& stack,
                       std::vector<pugi::xml_node>& stray);
    [[noreturn]] void tooDeep() const;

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
Instruction readInstruction(const Field& field, const Names& n);

// The MERGEFIELD names and whether a merge field occurs at all, for the checks before merging.
struct FieldSummary {
    QStringList mergeFieldNames;
    bool hasMergeFields = false;
    // A field may go on to another record or skip the record: NEXT, NEXTIF, SKIPIF, or a field
    // whose type only a nested field's result gives. Without such fields each copy of the part
    // merges exactly one record, the next one.
    bool movesRecords = false;
    // The bookmarks SET fields set (lower-case names), which REF fields of other parts read.
    QSet<QString> setBookmarks;
};

// Adds the fields of `trees` (and the fields nested in them) to `summary`.
void summarize(const std::vector<FieldTree>& trees, const Names& n, FieldSummary& summary);

} // namespace platform::word::docx
