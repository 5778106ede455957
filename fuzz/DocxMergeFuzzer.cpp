// The input as a whole .docx template merged with a tiny fixed table: the zip container, the
// package and document relationships, every part, headers and footers.
#include "fuzz/FuzzInput.h"
#include "fuzz/MergeData.h"
#include "platform/core/Error.h"
#include "platform/wordprocessor/MergeEngine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tavikfuzz::startApplication();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString templatePath = tavikfuzz::writeInput(data, size, "vorlage.docx");
    try {
        platform::word::mergeDocument(templatePath, tavikfuzz::mergeData(),
                                      tavikfuzz::scratchPath("zeugnisse.docx"), tavikfuzz::mergeLimits());
    } catch (const platform::Error&) {
        // A German message for a damaged template or an unknown field is the expected outcome.
    }
    return 0;
}
