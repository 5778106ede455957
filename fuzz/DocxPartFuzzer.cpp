// The input as one XML part of an otherwise well-formed .docx template, merged with a tiny fixed
// table, so that mutations reach the field scanner and evaluator instead of stopping at the zip
// container. An input naming a header's or footer's root element stands for the header or
// footer; anything else is the main document. Seeds are the documents of the report templates.
#include "fuzz/FuzzInput.h"
#include "fuzz/MergeData.h"
#include "fuzz/ZipPackage.h"
#include "platform/core/Error.h"
#include "platform/wordprocessor/MergeEngine.h"

#include <string_view>

namespace {

// A macro and not a constant, because only literals can be joined with the raw strings around them
// at compile time. The blank at the end of the first piece separates the two attributes.
#define TAVIK_W_NAMESPACES                                                                                   \
    R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"                             \
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"

// The part names here must agree with the entry names in the fuzz target below, or header and
// footer would lose their declared types.
const char* const kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/header1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/>)"
    R"(<Override PartName="/word/footer1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml"/>)"
    R"(</Types>)";

const char* const kPackageRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

// The ids rId1 and rId2 are the ones that the section properties in kDocument refer to. If they
// drift apart, a mutated header or footer is no longer reached from the document.
const char* const kDocumentRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer" Target="footer1.xml"/>)"
    R"(</Relationships>)";

// Holds both ways of writing a field: a simple one, and an IF built from begin, separate and end
// marks with a MERGEFIELD nested in its condition. A Note of 1 gives "gut", a Note of 3
// "befriedigend".
const char* const kDocument =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:document )" TAVIK_W_NAMESPACES R"(><w:body>)"
    R"(<w:p><w:r><w:t xml:space="preserve">Zeugnis für </w:t></w:r>)"
    R"(<w:fldSimple w:instr=" MERGEFIELD Vorname "><w:r><w:t>«Vorname»</w:t></w:r></w:fldSimple></w:p>)"
    R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> IF </w:instrText></w:r>)"
    R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> MERGEFIELD Note </w:instrText></w:r>)"
    R"(<w:r><w:fldChar w:fldCharType="end"/></w:r><w:r><w:instrText xml:space="preserve"> &lt; 2 "gut" "befriedigend" </w:instrText></w:r>)"
    R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>gut</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>)"
    R"(<w:sectPr><w:headerReference w:type="default" r:id="rId1"/><w:footerReference w:type="default" r:id="rId2"/>)"
    R"(<w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:body></w:document>)";

const char* const kHeader =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:hdr )" TAVIK_W_NAMESPACES R"(><w:p><w:fldSimple w:instr=" MERGEFIELD Name \* Upper ">)"
    R"(<w:r><w:t>«Name»</w:t></w:r></w:fldSimple></w:p></w:hdr>)";

// The quotes of the date picture are written as entities because they stand inside an attribute
// value. Once parsed, the instruction reads \@ "d. MMMM yyyy".
const char* const kFooter =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:ftr )" TAVIK_W_NAMESPACES
    R"(><w:p><w:fldSimple w:instr=" MERGEFIELD Geburtstag \@ &quot;d. MMMM yyyy&quot; ">)"
    R"(<w:r><w:t>«Geburtstag»</w:t></w:r></w:fldSimple></w:p></w:ftr>)";

} // namespace

// libFuzzer calls this once before the first input, so the application and the German locale are
// in place for every run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tavikfuzz::startApplication();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Only the first 4096 bytes are searched, which is enough for a root element near the start
    // and keeps the search short for long inputs. substr shortens the count by itself when the
    // input is smaller.
    const std::string_view head = input.substr(0, 4096);
    // The header is tested first, so an input naming both roots counts as a header. An empty input
    // names neither and becomes an empty main document.
    const char* part = head.find("<w:hdr") != std::string_view::npos   ? "word/header1.xml"
                       : head.find("<w:ftr") != std::string_view::npos ? "word/footer1.xml"
                                                                       : "word/document.xml";
    // Built anew for every input, so a replaced part never carries over into the next run and a
    // finding can be repeated from its input alone.
    tavikfuzz::Entries entries = {{"[Content_Types].xml", kContentTypes},
                                  {"_rels/.rels", kPackageRels},
                                  {"word/_rels/document.xml.rels", kDocumentRels},
                                  {"word/document.xml", kDocument},
                                  {"word/header1.xml", kHeader},
                                  {"word/footer1.xml", kFooter}};
    // The chosen name is one of the entries, so exactly one part is replaced and the other five
    // stay well-formed. The length comes from the view, so zero bytes in the input are kept.
    for (auto& [name, content] : entries) {
        if (name == part)
            content.assign(input);
    }
    const QString templatePath = tavikfuzz::scratchPath("teile.docx");
    tavikfuzz::writeZipPackage(templatePath, entries);
    // Only platform::Error counts as a normal refusal. Any other exception leaves the function and
    // is reported by libFuzzer as a crash.
    try {
        platform::word::mergeDocument(templatePath, tavikfuzz::mergeData(),
                                      tavikfuzz::scratchPath("zeugnisse.docx"), tavikfuzz::mergeLimits());
    } catch (const platform::Error&) {
        // A German message for a damaged part or an unknown field is the expected outcome.
    }
    return 0;
}
