// The input as content.xml (or, when it names office:document-styles, styles.xml) of an
// otherwise well-formed .odt template, merged with a tiny fixed table, so that mutations reach
// the fields, conditions, hidden paragraphs and page styles instead of stopping at the zip
// container. Seeds are the parts of the .odt fixtures.
#include "fuzz/FuzzInput.h"
#include "fuzz/MergeData.h"
#include "fuzz/ZipPackage.h"
#include "platform/core/Error.h"
#include "platform/wordprocessor/odt/OdtMerge.h"

#include <string_view>

namespace {

#define TAVIK_ODF_NAMESPACES                                                                                 \
    R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"                                    \
    R"(xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" )"                                      \
    R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"                                        \
    R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"                                      \
    R"(xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0")"

const char* const kContent =
    R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content )" TAVIK_ODF_NAMESPACES
    R"( office:version="1.3"><office:automatic-styles/><office:body><office:text>)"
    R"(<text:p>Zeugnis für <text:database-display text:table-name="Tabelle1" text:table-type="table" )"
    R"(text:column-name="Vorname">Vorname</text:database-display></text:p>)"
    R"(<text:p>Note <text:conditional-text text:condition="ooow:[Tabelle1.Note] &lt; 2" )"
    R"(text:string-value-if-true="gut" text:string-value-if-false="befriedigend">gut</text:conditional-text>)"
    R"(<text:hidden-paragraph text:condition="ooow:[Tabelle1.Bemerkung] == &quot;&quot;"/></text:p>)"
    R"(</office:text></office:body></office:document-content>)";

const char* const kStyles =
    R"(<?xml version="1.0" encoding="UTF-8"?><office:document-styles )" TAVIK_ODF_NAMESPACES
    R"( office:version="1.3"><office:styles/><office:master-styles>)"
    R"(<style:master-page style:name="Standard"><style:header><text:p>)"
    R"(<text:database-display text:table-name="Tabelle1" text:table-type="table" text:column-name="Name">)"
    R"(Name</text:database-display> <text:page-number text:select-page="current"/></text:p></style:header>)"
    R"(</style:master-page></office:master-styles></office:document-styles>)";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tavikfuzz::startApplication();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const char* part = input.substr(0, 4096).find("office:document-styles") != std::string_view::npos
                           ? "styles.xml"
                           : "content.xml";
    tavikfuzz::Entries entries = {{"mimetype", "application/vnd.oasis.opendocument.text"},
                                  {"content.xml", kContent},
                                  {"styles.xml", kStyles}};
    for (auto& [name, content] : entries) {
        if (name == part)
            content.assign(input);
    }
    const QString templatePath = tavikfuzz::scratchPath("teile.odt");
    tavikfuzz::writeZipPackage(templatePath, entries);
    try {
        platform::word::odt::mergeOdtDocument(
            templatePath, tavikfuzz::mergeData(), QStringLiteral("Tabelle1"),
            tavikfuzz::scratchPath("zeugnisse.odt"), tavikfuzz::mergeLimits());
    } catch (const platform::Error&) {
        // A German message for a damaged part or an unknown field is the expected outcome.
    }
    return 0;
}
