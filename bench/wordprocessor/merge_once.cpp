// Merges a generated class once, for measuring the peak memory of one merge from outside.
// Usage: tavik_word_merge PUPILS OUTPUT.docx
#include "BenchSupport.h"

#include "platform/core/Error.h"
#include "platform/wordprocessor/MergeEngine.h"

#include <QLocale>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PUPILS OUTPUT.docx\n", argv[0]);
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    try {
        QTemporaryDir dir;
        const QString tpl = dir.filePath(QStringLiteral("vorlage.docx"));
        wordbench::packTemplate(tpl);
        const auto result = platform::word::mergeDocument(tpl, wordbench::classData(std::atoi(argv[1])),
                                                          QString::fromLocal8Bit(argv[2]));
        std::printf("%d records merged\n", result.mergedRecords);
    } catch (const platform::Error& e) {
        std::fprintf(stderr, "%s\n", e.fullText().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
