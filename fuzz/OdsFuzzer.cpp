// The input as a whole .ods file: the zip container, the manifest and content.xml.
#include "fuzz/FuzzInput.h"
#include "fuzz/SheetWalk.h"
#include "platform/core/Error.h"
#include "platform/spreadsheet/FormatReaders.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tavikfuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = tavikfuzz::writeInput(data, size, "mappe.ods");
    try {
        tavikfuzz::walkWorkbook(platform::sheet::readOds(path, tavikfuzz::sheetLimits()));
    } catch (const platform::Error&) {
        // A German message for a damaged workbook is the expected outcome.
    }
    return 0;
}
