// The input as a whole .odt template merged with a tiny fixed table: the zip container, the
// manifest, content.xml with its records, fields, conditions and hidden paragraphs, styles.xml
// with the page styles copied per record.
#include "fuzz/FuzzInput.h"
#include "fuzz/MergeData.h"
#include "platform/core/Error.h"
#include "platform/wordprocessor/odt/OdtMerge.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tavikfuzz::startApplication();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString templatePath = tavikfuzz::writeInput(data, size, "vorlage.odt");
    try {
        platform::word::odt::mergeOdtDocument(
            templatePath, tavikfuzz::mergeData(), QStringLiteral("Tabelle1"),
            tavikfuzz::scratchPath("zeugnisse.odt"), tavikfuzz::mergeLimits());
    } catch (const platform::Error&) {
        // A German message for a damaged template or an unknown field is the expected outcome.
    }
    return 0;
}
