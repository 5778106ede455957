#include "platform/core/Strings.h"

namespace platform {

QString strTrimQuotes(const QString& text) {
    if (text.size() >= 2) {
        const QChar first = text.front();
        if ((first == '"' || first == '\'') && text.back() == first)
            return text.mid(1, text.size() - 2);
    }
    return text;
}

} // namespace platform
