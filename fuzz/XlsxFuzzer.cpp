// The input as a whole .xlsx file: the zip container, the package relationships and every part.
#include "fuzz/FuzzInput.h"
#include "fuzz/SheetWalk.h"
#include "platform/core/Error.h"
#include "platform/spreadsheet/FormatReaders.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tavikfuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = tavikfuzz::writeInput(data, size, "mappe.xlsx");
    try {
        tavikfuzz::walkWorkbook(platform::sheet::readXlsx(path, tavikfuzz::sheetLimits()));
    } catch (const platform::Error&) {
        // A German message for a damaged workbook is the expected outcome.
    }
    return 0;
}
