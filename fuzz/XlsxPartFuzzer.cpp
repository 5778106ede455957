// The input as one XML part of an otherwise well-formed .xlsx package, so that mutations reach
// the part readers instead of stopping at the zip container. The part is chosen by the root
// element the input names: shared strings, styles, the workbook, relationships, or else the
// worksheet. Seeds are the parts of the test workbooks.
#include "fuzz/FuzzInput.h"
#include "fuzz/SheetWalk.h"
#include "fuzz/ZipPackage.h"
#include "platform/core/Error.h"
#include "platform/spreadsheet/FormatReaders.h"

#include <string>
#include <string_view>

namespace {

const char* const kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(</Types>)";

const char* const kPackageRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";

const char* const kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="Tabelle1" sheetId="1" r:id="rId1"/></sheets></workbook>)";

const char* const kWorkbookRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";

const char* const kSheet =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
    R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>)"
    R"(<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2" s="1"><v>45000</v></c></row>)"
    R"(</sheetData></worksheet>)";

const char* const kSharedStrings =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">)"
    R"(<si><t>Name</t></si><si><t>Geburtstag</t></si><si><r><t>Jö</t></r><r><t>rg</t></r></si></sst>)";

const char* const kStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="dd\.mm\.yyyy"/></numFmts>)"
    R"(<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="164" applyNumberFormat="1"/></cellXfs>)"
    R"(</styleSheet>)";

// The part the input stands for, by the first root element it names.
std::string partFor(std::string_view xml) {
    const std::string_view head = xml.substr(0, 4096);
    if (head.find("<sst") != std::string_view::npos)
        return "xl/sharedStrings.xml";
    if (head.find("<styleSheet") != std::string_view::npos)
        return "xl/styles.xml";
    if (head.find("<workbook") != std::string_view::npos)
        return "xl/workbook.xml";
    if (head.find("<Relationships") != std::string_view::npos)
        return head.find("/worksheet\"") != std::string_view::npos ? "xl/_rels/workbook.xml.rels"
                                                                   : "_rels/.rels";
    return "xl/worksheets/sheet1.xml";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tavikfuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    tavikfuzz::Entries entries = {{"[Content_Types].xml", kContentTypes},
                                  {"_rels/.rels", kPackageRels},
                                  {"xl/workbook.xml", kWorkbook},
                                  {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                                  {"xl/worksheets/sheet1.xml", kSheet},
                                  {"xl/sharedStrings.xml", kSharedStrings},
                                  {"xl/styles.xml", kStyles}};
    const std::string part = partFor(input);
    for (auto& [name, content] : entries) {
        if (name == part)
            content.assign(input);
    }
    const QString path = tavikfuzz::scratchPath("teile.xlsx");
    tavikfuzz::writeZipPackage(path, entries);
    try {
        tavikfuzz::walkWorkbook(platform::sheet::readXlsx(path, tavikfuzz::sheetLimits()));
    } catch (const platform::Error&) {
        // A German message for a damaged part is the expected outcome.
    }
    return 0;
}
