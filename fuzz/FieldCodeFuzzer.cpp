// The input as a field instruction (MERGEFIELD Name \* Upper, IF ... "a" "b", ...). A byte 0x01
// turns the following characters into the result of a nested field (literal, never quotes or
// switches) up to the next 0x01, and 0x02 leaves the anchor of an empty nested result, as the
// scanner hands them over.
#include "fuzz/FuzzInput.h"
#include "platform/core/Error.h"
#include "platform/wordprocessor/FieldCode.h"

namespace {

platform::word::CodeText instruction(const QString& text) {
    platform::word::CodeText code;
    bool literal = false;
    int style = -1;
    for (QChar ch : text) {
        if (ch == QChar(1)) {
            literal = !literal;
            ++style;
        } else if (ch == QChar(2)) {
            code.push_back({QChar(), true, style, true});
        } else {
            code.push_back({ch, literal, style, false});
        }
    }
    return code;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tavikfuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const platform::word::FieldCode field = platform::word::parseFieldCode(instruction(text));
        qsizetype characters = field.type.size();
        for (const platform::word::CodeToken& word : field.words)
            characters += word.plain().size();
        for (const platform::word::CodeSwitch& option : field.switches)
            characters += option.argument.plain().size();
        for (QChar key : {u'*', u'@', u'#', u'b', u'f'}) {
            if (const platform::word::CodeSwitch* found = field.findSwitch(key))
                characters += platform::word::plainText(found->argument.text).size();
        }
        tavikfuzz::keep(characters);
    } catch (const platform::Error&) {
        // An instruction the parser refuses with a message.
    }
    return 0;
}
