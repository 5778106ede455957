#pragma once

#include "platform/wordprocessor/DeflatingPart.h"
#include "platform/wordprocessor/DocxPackage.h"
#include "platform/wordprocessor/FieldScanner.h"
#include "platform/wordprocessor/MergeEngine.h"
#include "platform/wordprocessor/OutputBudget.h"
#include "platform/zip/ZipPackage.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace platform::word::docx {

// One XML part of the template, parsed once and cloned per record.
struct TemplatePart {
    QString name;
    pugi::xml_document doc;
    Names names;
    FieldSummary summary;
};

// "word/_rels/document.xml.rels" for "word/document.xml".
QString relsPathOf(const QString& part);

// Resolves a relationship target relative to the folder of its source part.
QString resolveTarget(const QString& sourcePart, const QString& target);

// A header or footer of the template.
struct HeaderInfo {
    QString type;
    std::unique_ptr<TemplatePart> part;
    QByteArray rels; // the part's own relationships, copied with every merged copy
    // Copied and merged for each record: it holds merge fields, or fields that refer to a
    // bookmark of the body (which has a name of its own in each record's copy) or to one a SET
    // field of the body sets.
    bool perRecord = false;
};

// The template as a package: its content types, the main part found through the package
// relationships, the main part's relationships with headers, footers, notes, settings and
// macros, each XML part parsed once with its fields summarized; and the writing of the merged
// package, which is an ordinary document (no longer a template or a mail-merge main document,
// without macros) with every other part copied as it is stored.
class TemplatePackage {
public:
    TemplatePackage(const QString& path, const MergeLimits& limits, OutputBudget& budget);

    // Reads and parses the parts; `records` sizes the check of the main part against the
    // output budget. A package that is no Word document throws Error.
    void load(qint64 records);

    const QString& path() const { return m_path; }
    const QString& mainPart() const { return m_mainPart; }
    TemplatePart& main() { return *m_main; }
    pugi::xml_node body() const { return m_body; }
    const QHash<QString, std::shared_ptr<HeaderInfo>>& headers() const { return m_headers; }
    TemplatePart* footnotes() const { return m_footnotes.get(); }
    TemplatePart* endnotes() const { return m_endnotes.get(); }
    // The main part, headers, footers and notes.
    std::vector<const TemplatePart*> parts() const;
    // Whether the template's mail-merge settings keep lines whose merge fields are all empty
    // (w:doNotSuppressBlankLines); without them such lines are left out.
    bool keepsBlankLines() const { return m_keepBlankLines; }

    // Adds a merged copy of a header or footer (its XML printed already) with a part name and
    // a relationship of its own; returns the relationship id.
    QString addHeaderCopy(const TemplatePart& part, const QString& relType, std::string xml,
                          const QByteArray& rels, PackageWriter& out);

    // Writes the merged main part `document` and every other part of the package; the notes
    // parts given replace the template's.
    void write(PackageWriter& out, DeflatingPart::Result document, const pugi::xml_document* footnotes,
               const pugi::xml_document* endnotes);

private:
    void loadMainPart();
    void loadMainRelationships();
    void readMergeSettings();
    void markHeadersPerRecord();
    std::unique_ptr<TemplatePart> loadPart(const QString& name);
    // Every record's copy of the main document writes about the part's text again: a part that
    // cannot fit the budget that often is refused before it is parsed (its tree takes several
    // times its size). NEXT fields put several records into one copy; every "NEXT" in the text
    // is counted as one, so the estimate never comes out too high.
    void requireRoomForCopies(const QByteArray& bytes) const;
    QString newRelId();
    QString newPartName(const QString& original);
    // The content type of a part as the template declares it; parts covered only by the
    // package's default for .xml get the type of their relationship.
    QString contentTypeOf(const QString& part, const QString& relType) const;

    QString m_path;
    MergeLimits m_limits;
    OutputBudget& m_budget;
    zip::ZipPackage m_zip;
    qint64 m_records = 0;
    pugi::xml_document m_contentTypes;
    pugi::xml_document m_mainRels;
    QString m_mainPart, m_mainRelsPart, m_settingsPart;
    std::unique_ptr<TemplatePart> m_main, m_footnotes, m_endnotes;
    pugi::xml_node m_body;
    QHash<QString, std::shared_ptr<HeaderInfo>> m_headers;
    QSet<QString> m_relIds, m_dropParts, m_dropRelIds;
    int m_relCounter = 0, m_partCounter = 0;
    bool m_keepBlankLines = false;
};

} // namespace platform::word::docx
