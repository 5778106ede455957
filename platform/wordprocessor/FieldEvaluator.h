#pragma once

#include "platform/core/Error.h"
#include "platform/wordprocessor/FieldResult.h"
#include "platform/wordprocessor/FieldScanner.h"
#include "platform/wordprocessor/MergeTable.h"

#include <QHash>
#include <QLocale>
#include <QString>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::word::docx {

// Raised by SKIPIF to drop the record's copy of the document.
struct SkipRecord {};

// The record a part is merged with.
struct RecordState {
    int record = 0;
    int sequence = 0;
    bool allowSkip = true;
};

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
    const Entry& parse(const CodeText& code, Entry& scratch);

    // The column a MERGEFIELD names (-1: none), looked up once per name.
    int column(const QString& name, const MergeTable& data);

private:
    static constexpr size_t kMaxEntries = 4096;
    std::u16string m_key;
    std::unordered_map<std::u16string, Entry> m_entries;
    QHash<QString, int> m_columns;
};

// Evaluates the fields of one part for one record: MERGEFIELD, IF, NEXT, NEXTIF, SKIPIF,
// MERGEREC and MERGESEQ are replaced by their results (inner fields first, so that an outer
// field reads their results); so are formulas (=) whose nested fields all gave way to values,
// and REF fields (or bare names) of a bookmark a SET field of the part has set. Every other
// field stays a field, with the fields of its result merged. SKIPIF throws SkipRecord when
// `state.allowSkip`. A paragraph whose only content was merge fields that all came out empty
// is left out, as a word processor's merge leaves out blank lines (unless `keepBlankLines`).
class FieldEvaluator {
public:
    FieldEvaluator(const Names& names, const MergeTable& data, RecordState& state, const QLocale& locale,
                   CodeCache& cache);

    void evaluate(std::vector<FieldTree>& trees);
    void keepBlankLines(bool keep) { m_keepBlankLines = keep; }
    // The bookmarks SET fields have set (lower-case name -> text): those of another part of the
    // same record before, this part's after evaluate().
    void setBookmarks(QHash<QString, QString> bookmarks) { m_bookmarks = std::move(bookmarks); }
    const QHash<QString, QString>& bookmarks() const { return m_bookmarks; }

    // The error for a MERGEFIELD that names no column of `data`.
    static Error missingColumn(const QString& name, const MergeTable& data);

private:
    void evaluateField(Field& field);
    void replaceField(Field& field, const std::vector<ResultPiece>& pieces);
    // Formulas, SET and REF: fields that are not merge fields but whose results the merge
    // knows. Returns whether the field was replaced by its result.
    bool computeKnownField(Field& field, const FieldCode& code, const Instruction& instruction);
    // The paragraph a top-level field lies in from its start to its end (null if none).
    pugi::xml_node lineOf(const Field& field) const;
    // Whether a paragraph holds nothing visible any more (and no bookmark or section break).
    bool isBlankLine(const pugi::xml_node& paragraph) const;
    // A field that is not ours stays a field; merged fields inside its instruction become
    // instruction text, and fields in its result are merged.
    void keepField(Field& field);
    QVariant columnValue(const QString& name) const;
    // The condition of IF, NEXTIF and SKIPIF: "operand operator operand", the operator also
    // written without blanks ({ MERGEFIELD G }="W"). `next` is the index of the word after it.
    bool condition(const FieldCode& code, const QString& type, const Instruction& instruction,
                   size_t& next) const;
    std::vector<ResultPiece> compute(const Field& field, const FieldCode& code,
                                     const Instruction& instruction);
    // Past the last record the fields of the copy stay empty.
    void nextRecord();
    QString mergeFieldText(const QVariant& value, const FieldCode& code) const;
    // The chosen text of an IF with the formatting of the runs it was typed in.
    static std::vector<ResultPiece> piecesOf(const CodeText& text, const Instruction& instruction,
                                             const pugi::xml_node& fallback);

    const Names& n;
    const MergeTable& m_data;
    RecordState& m_state;
    const QLocale& m_locale;
    CodeCache& m_cache;
    bool m_keepBlankLines = false;
    // The bookmarks SET fields have set so far (lower-case name -> text), which REF fields and
    // formulas read.
    QHash<QString, QString> m_bookmarks;
    // Whether the field evaluated last was a merge field with an empty result.
    bool m_emptyMergeField = false;
};

} // namespace platform::word::docx
