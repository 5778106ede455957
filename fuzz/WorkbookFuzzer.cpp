// The input as a workbook file of unknown kind, the way the import dialogs open one: the reader is
// chosen by the file's first bytes (zip: .xlsx or .ods by their parts; OLE: .xls or an encrypted
// workbook; HTML and text saved as .xls are refused with their own message).
#include "fuzz/FuzzInput.h"
#include "fuzz/SheetWalk.h"
#include "platform/core/Error.h"
#include "platform/spreadsheet/FormatReaders.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // As in the xls harness: LibreOffice, the fallback for an .xls the reader gives up on, stays
    // out of reach on a search path without a real folder.
    setenv("PATH", "/nonexistent", 1);
    tavikfuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = tavikfuzz::writeInput(data, size, "mappe.xls");
    try {
        tavikfuzz::walkWorkbook(platform::sheet::readWorkbookFile(path, tavikfuzz::sheetLimits()));
    } catch (const platform::Error&) {
        // A German message for a file that is no readable workbook is the expected outcome.
    }
    return 0;
}
