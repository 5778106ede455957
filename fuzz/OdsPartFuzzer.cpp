// The input as content.xml of an otherwise well-formed .ods package, so that mutations reach
// the table reader instead of stopping at the zip container. An input that names the manifest's
// root element stands for META-INF/manifest.xml instead. Seeds are the parts of the test
// spreadsheets.
#include "fuzz/FuzzInput.h"
#include "fuzz/SheetWalk.h"
#include "fuzz/ZipPackage.h"
#include "platform/core/Error.h"
#include "platform/spreadsheet/FormatReaders.h"

#include <string>
#include <string_view>

namespace {

const char* const kManifest =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">)"
    R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>)"
    R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)"
    R"(</manifest:manifest>)";

const char* const kContent =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
    R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
    R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">)"
    R"(<office:body><office:spreadsheet><table:table table:name="Tabelle1">)"
    R"(<table:table-row><table:table-cell office:value-type="string"><text:p>Name</text:p></table:table-cell>)"
    R"(<table:table-cell office:value-type="date" office:date-value="2020-02-29"><text:p>29.02.2020</text:p></table:table-cell></table:table-row>)"
    R"(<table:table-row table:number-rows-repeated="3"><table:table-cell office:value-type="float" office:value="2.5" )"
    R"(table:number-columns-repeated="2"/></table:table-row>)"
    R"(</table:table></office:spreadsheet></office:body></office:document-content>)";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tavikfuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const bool manifest = input.substr(0, 4096).find("<manifest:manifest") != std::string_view::npos;
    const tavikfuzz::Entries entries = {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                        {"META-INF/manifest.xml", manifest ? std::string(input) : kManifest},
                                        {"content.xml", manifest ? kContent : std::string(input)}};
    const QString path = tavikfuzz::scratchPath("teile.ods");
    tavikfuzz::writeZipPackage(path, entries);
    try {
        tavikfuzz::walkWorkbook(platform::sheet::readOds(path, tavikfuzz::sheetLimits()));
    } catch (const platform::Error&) {
        // A German message for a damaged part is the expected outcome.
    }
    return 0;
}
