// The input as an .xls file (an OLE compound file holding BIFF records).
#include "fuzz/FuzzInput.h"
#include "fuzz/SheetWalk.h"
#include "platform/core/Error.h"
#include "platform/spreadsheet/FormatReaders.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A file the reader gives up on would be handed to LibreOffice, which is neither the code
    // under test nor something to start thousands of times a second: on a search path
    // without a real folder the reader does not find it.
    setenv("PATH", "/nonexistent", 1);
    tavikfuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = tavikfuzz::writeInput(data, size, "mappe.xls");
    try {
        tavikfuzz::walkWorkbook(platform::sheet::readXls(path, tavikfuzz::sheetLimits()));
    } catch (const platform::Error&) {
        // A German message for a damaged workbook is the expected outcome.
    }
    return 0;
}
