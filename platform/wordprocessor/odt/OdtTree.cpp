#include "platform/wordprocessor/odt/OdtTree.h"

namespace platform::word::odt {

void removeTree(pugi::xml_node node) {
    pugi::xml_node parent = node.parent();
    if (!parent)
        return;
    pugi::xml_node current = node;
    for (;;) {
        if (const pugi::xml_node last = current.last_child()) {
            current = last;
            continue;
        }
        if (current == node)
            break;
        pugi::xml_node up = current.parent();
        up.remove_child(current); // a leaf: nothing below it to destroy
        current = up;
    }
    parent.remove_child(node);
}

} // namespace platform::word::odt
