#include "platform/wordprocessor/BookmarkCopies.h"

#include "platform/wordprocessor/FieldCode.h"

#include <functional>
#include <vector>

namespace platform::word {

namespace {

constexpr int kMaxBookmarkName = 40;

// Calls `word(start, length)` for every word outside quotes; a word ends at white space, a
// quote or a backslash (the start of a switch).
void forEachWord(const QString& text, const std::function<void(qsizetype, qsizetype)>& word) {
    bool quoted = false;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const QChar c = i < text.size() ? text.at(i) : QChar(u' ');
        const bool boundary = c.isSpace() || isQuoteMark(c) || c == u'\\';
        if (boundary || quoted) {
            if (start >= 0 && !quoted)
                word(start, i - start);
            start = -1;
            if (isQuoteMark(c))
                quoted = !quoted;
            continue;
        }
        if (start < 0)
            start = i;
    }
}

} // namespace

QString bookmarkNameForCopy(const QString& name, int sequence) {
    if (sequence <= 1)
        return name;
    const QString suffix = QStringLiteral("_%1").arg(sequence);
    return name.left(kMaxBookmarkName - suffix.size()) + suffix;
}

bool renameBookmarkWords(QString& instruction, const QHash<QString, QString>& renamed) {
    if (renamed.isEmpty())
        return false;
    struct Replacement {
        qsizetype start, length;
        QString text;
    };
    std::vector<Replacement> replacements;
    forEachWord(instruction, [&](qsizetype start, qsizetype length) {
        const auto found = renamed.constFind(instruction.mid(start, length).toLower());
        if (found != renamed.constEnd())
            replacements.push_back({start, length, *found});
    });
    for (auto it = replacements.rbegin(); it != replacements.rend(); ++it)
        instruction.replace(it->start, it->length, it->text);
    return !replacements.empty();
}

bool namesBookmark(const QString& instruction, const QSet<QString>& lowerNames) {
    bool found = false;
    forEachWord(instruction, [&](qsizetype start, qsizetype length) {
        found = found || lowerNames.contains(instruction.mid(start, length).toLower());
    });
    return found;
}

} // namespace platform::word
