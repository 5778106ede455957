// The input as the help index file (Hilfeindex.txt: "topic=page" lines in Windows-1252, UTF-8
// or UTF-16), then the page of the topics the help window asks for.
#include "fuzz/FuzzInput.h"
#include "help-viewer/core/HelpIndex.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tavikfuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = tavikfuzz::writeInput(data, size, "Hilfeindex.txt");
    const QStringList lines = lxhilfe::readIndexLines(path);
    qsizetype characters = lines.size();
    for (int topic : {0, 1, 2, 12, -1, 2147483647})
        characters += lxhilfe::topicPagePath(path, lines, topic).size();
    for (const QString& line : lines.mid(0, 8))
        characters +=
            lxhilfe::nativeSeparators(lxhilfe::fileNamePart(line) + lxhilfe::folderPart(line)).size();
    tavikfuzz::keep(characters);
    return 0;
}
