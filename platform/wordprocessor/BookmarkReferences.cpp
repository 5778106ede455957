#include "platform/wordprocessor/BookmarkReferences.h"

#include "platform/wordprocessor/BookmarkCopies.h"

namespace platform::word::docx {

void renameBookmarkReference(const pugi::xml_node& node, const Names& n,
                             const QHash<QString, QString>& renamed) {
    if (is(node, n.instrText)) {
        QString text = QString::fromUtf8(node.text().get());
        if (renameBookmarkWords(text, renamed))
            node.text().set(text.toUtf8().constData());
    } else if (is(node, n.fldSimple)) {
        pugi::xml_attribute instr = node.attribute(n.instr.c_str());
        QString text = QString::fromUtf8(instr.value());
        if (renameBookmarkWords(text, renamed))
            instr.set_value(text.toUtf8().constData());
    }
}

// The same for every field instruction under `root`.
void renameBookmarkReferences(const pugi::xml_node& root, const Names& n,
                              const QHash<QString, QString>& renamed) {
    if (renamed.isEmpty())
        return;
    for (pugi::xml_node node = root.first_child(); node; node = nextNode(node, root))
        if (node.type() == pugi::node_element)
            renameBookmarkReference(node, n, renamed);
}

// Whether an instruction under `root` names one of the bookmarks (lower-case names).
bool refersToBookmarks(const pugi::xml_node& root, const Names& n, const QSet<QString>& lowerNames) {
    if (lowerNames.isEmpty())
        return false;
    for (pugi::xml_node node = root.first_child(); node; node = nextNode(node, root)) {
        if (is(node, n.instrText) && namesBookmark(QString::fromUtf8(node.text().get()), lowerNames))
            return true;
        if (is(node, n.fldSimple) &&
            namesBookmark(QString::fromUtf8(node.attribute(n.instr.c_str()).value()), lowerNames))
            return true;
    }
    return false;
}

} // namespace platform::word::docx
