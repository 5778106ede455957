#include "platform/wordprocessor/MergeEngine.h"

#include "platform/core/Error.h"
#include "platform/core/SafeFileWriter.h"
#include "platform/wordprocessor/BookmarkCopies.h"
#include "platform/wordprocessor/BookmarkReferences.h"
#include "platform/wordprocessor/DocxPackage.h"
#include "platform/wordprocessor/FieldEvaluator.h"
#include "platform/wordprocessor/FieldScanner.h"
#include "platform/wordprocessor/OutputBudget.h"
#include "platform/wordprocessor/TemplatePackage.h"
#include "platform/wordprocessor/WordXml.h"

#include <QHash>
#include <QLocale>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform::word {

namespace {

using namespace docx;

// The merged document goes to the deflating thread in pieces of about this size.
constexpr size_t kDeflateChunkBytes = size_t(1) << 20;

// The bookmarks SET fields of a record's body set, which REF fields of its headers read.
using Bookmarks = QHash<QString, QString>;

// Stands in a record's copy of the body for text that is the same in every record.
constexpr const char* kStaticPlaceholder = "tavik-static";

class MergeEngine {
public:
    MergeEngine(const QString& templatePath, const MergeTable& data, const MergeLimits& limits)
        : m_data(data), m_limits(limits), m_budget(limits.maxOutputBytes),
          m_template(templatePath, limits, m_budget) {}

    MergeResult run(const QString& outputPath, const std::function<void(int, int)>& progress) {
        m_template.load(qint64(m_data.rows.size()));
        check();
        SafeFileWriter writer(outputPath);
        PackageWriter out(writer.tempPath());
        merge(out, progress);
        out.close();
        writer.commit();
        return m_result;
    }

private:
    // Every field name must be a column before anything is written.
    void check() {
        for (const TemplatePart* part : m_template.parts())
            for (const QString& name : part->summary.mergeFieldNames)
                if (m_data.columnIndex(name) < 0)
                    throw FieldEvaluator::missingColumn(name, m_data);
        if (m_data.rows.isEmpty())
            throw Error(
                QStringLiteral("Die Datenquelle enthält keine Datensätze; es wurde kein Dokument erzeugt."),
                QStringLiteral("no records"));
    }

    // Merges the fields of `root` (a clone of a template part) for the record in `state`. Each
    // thread of the merge has a cache of its own.
    // `bookmarks`: what SET fields of the record have set, read before and updated after.
    void mergeFields(const pugi::xml_node& root, const Names& names, const QString& partName,
                     RecordState& state, CodeCache& codes, Bookmarks* bookmarks = nullptr) {
        FieldScanner scanner(names, m_limits.maxFieldDepth, partName);
        std::vector<FieldTree> trees = scanner.scan(root);
        FieldEvaluator evaluator(names, m_data, state, m_locale, codes);
        evaluator.keepBlankLines(m_template.keepsBlankLines());
        if (bookmarks)
            evaluator.setBookmarks(*bookmarks);
        evaluator.evaluate(trees);
        if (bookmarks)
            *bookmarks = evaluator.bookmarks();
    }

    // Gives the drawings of a copy ids of their own (a document wants them unique).
    void renumberDrawings(const pugi::xml_node& root) {
        for (pugi::xml_node node = root.first_child(); node; node = nextNode(node, root))
            if (node.type() == pugi::node_element && isDrawingProperties(node))
                if (pugi::xml_attribute id = node.attribute("id"))
                    id.set_value(++m_drawingCounter);
    }

    // The per-record headers and footers of a copy, their fields merged, by relationship id.
    using MergedHeaders = std::map<QString, std::unique_ptr<pugi::xml_document>>;

    // A copy of a header or footer with the fields merged for one record and the field
    // instructions following the copy's bookmark names; its drawings are numbered later.
    std::unique_ptr<pugi::xml_document> mergeHeaderFields(const HeaderInfo& header, int startRecord,
                                                          int sequence,
                                                          const QHash<QString, QString>& renamedBookmarks,
                                                          CodeCache& codes, Bookmarks bookmarks = {}) {
        const TemplatePart& part = *header.part;
        auto copy = std::make_unique<pugi::xml_document>();
        copy->append_copy(part.doc.document_element());
        RecordState state{startRecord, sequence, false};
        mergeFields(copy->document_element(), part.names, part.name, state, codes, &bookmarks);
        renameBookmarkReferences(copy->document_element(), part.names, renamedBookmarks);
        return copy;
    }

    // The per-record headers and footers that the sections of a merged copy of the body name,
    // merged for its record as finishCopy would merge them (the bookmark names of the copy
    // included); the merging threads do this so that the finishing thread only numbers and
    // writes them.
    MergedHeaders mergeHeaders(const pugi::xml_node& body, int startRecord, int sequence, CodeCache& codes,
                               const Bookmarks& bookmarks) {
        const Names& n = m_template.main().names;
        QHash<QString, QString> renamedBookmarks; // lower-case name in the template -> name in the copy
        std::vector<pugi::xml_node> sections;
        for (pugi::xml_node node = body.first_child(); node; node = nextNode(node, body)) {
            if (node.type() != pugi::node_element)
                continue;
            if (is(node, n.sectPr)) {
                sections.push_back(node);
            } else if (sequence > 1 && (is(node, n.bookmarkStart) || is(node, n.bookmarkEnd))) {
                if (pugi::xml_attribute name = node.attribute(n.name.c_str())) {
                    const QString old = QString::fromUtf8(name.value());
                    renamedBookmarks.insert(old.toLower(), bookmarkNameForCopy(old, sequence));
                }
            }
        }
        MergedHeaders headers;
        for (pugi::xml_node sect : sections) {
            for (pugi::xml_node ref = sect.first_child(); ref; ref = ref.next_sibling()) {
                if (!is(ref, n.headerReference) && !is(ref, n.footerReference))
                    continue;
                const QString id = QString::fromUtf8(ref.attribute(n.rid.c_str()).value());
                const auto header = m_template.headers().constFind(id);
                if (header == m_template.headers().constEnd() || !(*header)->perRecord || headers.count(id))
                    continue;
                headers.emplace(id, mergeHeaderFields(**header, startRecord, sequence, renamedBookmarks,
                                                      codes, bookmarks));
            }
        }
        return headers;
    }

    // A merged copy of a header or footer added to the output; returns its relationship id.
    QString addHeader(const HeaderInfo& header, const QString& relType, pugi::xml_document& copy,
                      PackageWriter& out) {
        renumberDrawings(copy.document_element());
        return m_template.addHeaderCopy(*header.part, relType, printDocument(copy, m_budget), header.rels,
                                        out);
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
        mergeFields(copy, notes.part->names, notes.part->name, state, m_finishCodes);
        id.set_value(newId);
    }

    // Ids, headers, footers and notes of one record's copy of the body.
    void finishCopy(const pugi::xml_node& body, int startRecord, int sequence, MergedHeaders& premerged,
                    PackageWriter& out) {
        const Names& n = m_template.main().names;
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
                const auto header = m_template.headers().constFind(id);
                if (header == m_template.headers().constEnd() || !(*header)->perRecord)
                    continue;
                auto done = merged.find(id);
                if (done == merged.end()) {
                    const auto pre = premerged.find(id);
                    std::unique_ptr<pugi::xml_document> copy =
                        pre != premerged.end() ? std::move(pre->second)
                                               : mergeHeaderFields(**header, startRecord, sequence,
                                                                   renamedBookmarks, m_finishCodes);
                    done = merged.emplace(id, addHeader(**header, (*header)->type, *copy, out)).first;
                }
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
        const Names& n = m_template.main().names;
        std::vector<pugi::xml_node> children;
        std::unordered_map<const void*, size_t> indexOf;
        for (pugi::xml_node c = m_template.body().first_child(); c; c = c.next_sibling()) {
            if (c == finalSect)
                continue;
            indexOf[c.internal_object()] = children.size();
            children.push_back(c);
        }
        std::vector<bool> dynamic(children.size(), false);
        if (!dynamic.empty())
            dynamic.back() = true; // the last one takes the section break of each copy
        const auto topIndex = [&](pugi::xml_node node) -> size_t {
            while (node && node.parent() != m_template.body())
                node = node.parent();
            const auto found = indexOf.find(node.internal_object());
            return found == indexOf.end() ? 0 : found->second;
        };
        FieldScanner scanner(n, m_limits.maxFieldDepth, m_template.mainPart());
        for (const FieldTree& tree : scanner.scan(m_template.body()))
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
        const Names& n = m_template.main().names;
        pugi::xml_document shell;
        const pugi::xml_node root = m_template.main().doc.document_element();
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
        const Names& n = m_template.main().names;
        if (m_template.footnotes())
            m_footnotesOut.init(m_template.footnotes(), n.footnote);
        if (m_template.endnotes())
            m_endnotesOut.init(m_template.endnotes(), n.endnote);
        const pugi::xml_node finalSect = finalSection();
        planBody(finalSect);
        auto [head, tail] = documentShell();
        std::string document = std::move(head);
        // The document is deflated in pieces while the merge goes on; the budget has counted
        // every piece already.
        DeflatingPart deflating;
        // The work of each record is shared: merging threads copy the body and merge its
        // fields; the finishing thread then gives each copy its ids, headers, footers and notes
        // and writes it out, in the order of the records, so the document is the same as if
        // one thread did all. Copies are numbered in that order (their slot).
        CopyQueue copies;
        std::unique_ptr<pugi::xml_document> last;
        int finished = 0;
        std::thread finishing([&] { finishCopies(copies, out, document, deflating, last, finished); });
        // Whatever ends the record loop, the finishing thread is stopped and joined before it
        // goes on.
        auto stopFinishing = qScopeGuard([&] {
            copies.fail(-1, nullptr);
            finishing.join();
        });
        const int total = int(m_data.rows.size());
        const int threads =
            m_template.main().summary.movesRecords ? 1 : mergingThreads(total, m_limits.threads);
        if (threads == 1)
            mergeOneByOne(copies, finalSect, progress);
        else
            mergeInParallel(copies, finalSect, threads, progress);
        copies.close();
        finishing.join();
        stopFinishing.dismiss();
        // The error the merge would have met first when done one record after the other.
        copies.rethrow();
        if (!last)
            throw Error(QStringLiteral(
                            "Alle Datensätze wurden übersprungen (SKIPIF); es wurde kein Dokument erzeugt."),
                        QStringLiteral("every record skipped"));
        appendBody(document, last->document_element());
        document += tail;
        handOver(document, deflating, 0);
        m_result.mergedRecords = finished;
        m_template.write(out, deflating.finish(), m_footnotesOut.part ? &m_footnotesOut.doc : nullptr,
                         m_endnotesOut.part ? &m_endnotesOut.doc : nullptr);
    }

    // The body's closing section properties: its last element when that is one.
    pugi::xml_node finalSection() {
        const Names& n = m_template.main().names;
        for (pugi::xml_node c = m_template.body().last_child(); c; c = c.previous_sibling())
            if (c.type() == pugi::node_element)
                return is(c, n.sectPr) ? c : pugi::xml_node();
        return pugi::xml_node();
    }

    // Moves the document text written so far into the deflater once it holds `atLeast` bytes.
    static void handOver(std::string& document, DeflatingPart& deflating, size_t atLeast) {
        if (document.size() < atLeast)
            return;
        deflating.append(std::move(document));
        document = std::string();
    }

    // A new copy of the body as the plan gives it, its fields not merged yet.
    std::unique_ptr<pugi::xml_document> newCopy(const pugi::xml_node& finalSect) {
        const Names& n = m_template.main().names;
        auto doc = std::make_unique<pugi::xml_document>();
        pugi::xml_node body = doc->append_child(n.body.c_str());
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
        return doc;
    }

    // Threads that merge records besides the finishing one: as set, or for a large merge on a
    // machine with cores to spare up to four.
    static int mergingThreads(int records, int chosen) {
        if (chosen > 0)
            return std::clamp(chosen, 1, std::max(std::min(records, 16), 1));
        // The cores this process may run on (its affinity), not all of the machine's.
        const int cores = QThread::idealThreadCount();
        if (records < 64 || cores < 4)
            return 1;
        return cores >= 8 ? 4 : 2;
    }

    // A record's copy of the body with its fields merged, on its way to the finishing thread.
    struct Copy {
        std::unique_ptr<pugi::xml_document> doc;
        int record = 0; // the first record the copy merged
        MergedHeaders headers;
    };

    // The copies between the merging threads and the finishing thread, handed out in slot
    // order. Bounded, so that merging threads that run ahead hold only a few copies in memory.
    // A failure is kept with its step (merging slot i is step 2i, finishing it 2i + 1): the
    // earliest one is the error the merge reports, and the work after it is dropped, as when
    // one thread did all.
    class CopyQueue {
    public:
        static qint64 mergingStep(int slot) { return qint64(slot) * 2; }
        static qint64 finishingStep(int slot) { return qint64(slot) * 2 + 1; }

        // Whether merging `slot` still counts (no earlier step failed).
        bool wanted(int slot) {
            std::lock_guard lock(m_mutex);
            return mergingStep(slot) < m_failedStep;
        }
        // Waits while the slot is too far ahead of the finishing thread; drops the copy when
        // an earlier step failed.
        void push(int slot, Copy copy) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(
                lock, [&] { return mergingStep(slot) > m_failedStep || slot < m_next + int(kCapacity); });
            if (mergingStep(slot) > m_failedStep)
                return;
            m_copies.emplace(slot, std::move(copy));
            m_changed.notify_all();
        }
        // The copy of `slot` (the one after the last popped); none once the queue is closed
        // without it, or when finishing it would come after a failed step.
        std::optional<Copy> pop(int slot) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] {
                return m_closed || finishingStep(slot) > m_failedStep || m_copies.count(slot) > 0;
            });
            const auto found = m_copies.find(slot);
            if (finishingStep(slot) > m_failedStep || found == m_copies.end())
                return std::nullopt;
            Copy copy = std::move(found->second);
            m_copies.erase(found);
            m_next = slot + 1;
            m_changed.notify_all();
            return copy;
        }
        // No more copies come.
        void close() {
            std::lock_guard lock(m_mutex);
            m_closed = true;
            m_changed.notify_all();
        }
        // Records a failure at `step` (-1 with no error: stop everything, the caller has its own).
        void fail(qint64 step, std::exception_ptr error) {
            std::lock_guard lock(m_mutex);
            // The queue stays open: the copies before the failed step still come and are
            // finished, so that an error of theirs comes first.
            if (step < m_failedStep) {
                m_failedStep = step;
                m_error = error;
            }
            m_changed.notify_all();
        }
        void rethrow() {
            std::lock_guard lock(m_mutex);
            if (m_error)
                std::rethrow_exception(m_error);
        }

    private:
        static constexpr size_t kCapacity = 8;
        std::mutex m_mutex;
        std::condition_variable m_changed;
        std::map<int, Copy> m_copies;
        int m_next = 0; // the slot the finishing thread waits for
        bool m_closed = false;
        qint64 m_failedStep = std::numeric_limits<qint64>::max();
        std::exception_ptr m_error;
    };

    // The finishing thread: each copy in slot order gets its ids, headers, footers and notes;
    // the one before it then goes into the document, as its section now is known. The last copy
    // is left to the caller, which closes the document with it.
    void finishCopies(CopyQueue& copies, PackageWriter& out, std::string& document, DeflatingPart& deflating,
                      std::unique_ptr<pugi::xml_document>& last, int& finished) {
        const Names& n = m_template.main().names;
        std::unique_ptr<pugi::xml_document> previous;
        int slot = 0;
        try {
            for (; std::optional<Copy> copy = copies.pop(slot); ++slot) {
                finishCopy(copy->doc->document_element(), copy->record, slot + 1, copy->headers, out);
                if (previous) {
                    moveSectionIntoParagraph(previous->document_element(), n);
                    appendBody(document, previous->document_element());
                    handOver(document, deflating, kDeflateChunkBytes);
                }
                previous = std::move(copy->doc);
            }
            last = std::move(previous);
            finished = slot;
        } catch (...) {
            copies.fail(CopyQueue::finishingStep(slot), std::current_exception());
        }
    }

    // The records one after the other on this thread: a field may move on to the next record or
    // skip one, so a copy may merge several records or none.
    void mergeOneByOne(CopyQueue& copies, const pugi::xml_node& finalSect,
                       const std::function<void(int, int)>& progress) {
        const Names& n = m_template.main().names;
        const int total = int(m_data.rows.size());
        int record = 0;
        int slot = 0;
        while (record < total && copies.wanted(slot)) {
            auto doc = newCopy(finalSect);
            RecordState state{record, slot + 1, true};
            try {
                Bookmarks bookmarks;
                mergeFields(doc->document_element(), n, m_template.mainPart(), state, m_codes, &bookmarks);
                MergedHeaders headers =
                    mergeHeaders(doc->document_element(), record, slot + 1, m_codes, bookmarks);
                copies.push(slot, Copy{std::move(doc), record, std::move(headers)});
                ++slot;
            } catch (const SkipRecord&) {
            } catch (...) {
                copies.fail(CopyQueue::mergingStep(slot), std::current_exception());
                break;
            }
            record = state.record + 1;
            if (progress)
                progress(std::min(record, total), total);
        }
    }

    // The records shared among `threads` threads, this one included. Each copy merges exactly
    // its own record (no field moves on or skips), so record i is slot i, and the threads take
    // every threads-th record.
    void mergeInParallel(CopyQueue& copies, const pugi::xml_node& finalSect, int threads,
                         const std::function<void(int, int)>& progress) {
        const Names& n = m_template.main().names;
        const int total = int(m_data.rows.size());
        std::atomic<int> done{0};
        std::vector<CodeCache> caches(size_t(threads - 1));
        const auto mergeEvery = [&](int first, CodeCache& codes, bool report) {
            for (int record = first; record < total && copies.wanted(record); record += threads) {
                try {
                    auto doc = newCopy(finalSect);
                    RecordState state{record, record + 1, false};
                    Bookmarks bookmarks;
                    mergeFields(doc->document_element(), n, m_template.mainPart(), state, codes, &bookmarks);
                    MergedHeaders headers =
                        mergeHeaders(doc->document_element(), record, record + 1, codes, bookmarks);
                    copies.push(record, Copy{std::move(doc), record, std::move(headers)});
                } catch (...) {
                    copies.fail(CopyQueue::mergingStep(record), std::current_exception());
                    return;
                }
                ++done;
                if (report)
                    progress(std::min(done.load(), total), total);
            }
        };
        std::vector<std::thread> helpers;
        // Whatever ends this thread's share, the helpers are stopped and joined before the
        // caches and the counter they use go.
        auto stopHelpers = qScopeGuard([&] {
            copies.fail(-1, nullptr);
            for (std::thread& helper : helpers)
                helper.join();
        });
        for (int t = 1; t < threads; ++t)
            helpers.emplace_back(mergeEvery, t, std::ref(caches[size_t(t - 1)]), false);
        mergeEvery(0, m_codes, bool(progress));
        for (std::thread& helper : helpers)
            helper.join();
        helpers.clear();
        stopHelpers.dismiss();
        if (progress)
            progress(total, total);
    }

    const MergeTable& m_data;
    MergeLimits m_limits;
    OutputBudget m_budget;
    TemplatePackage m_template;
    QLocale m_locale;
    CodeCache m_codes;       // the record loop's
    CodeCache m_finishCodes; // the finishing thread's (notes)
    NotesOutput m_footnotesOut, m_endnotesOut;
    std::vector<pugi::xml_node> m_plan;    // per body element: itself, or null for a static piece
    std::vector<std::string> m_staticText; // the static pieces, serialized once
    int m_drawingCounter = 0, m_bookmarkCounter = 0;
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
