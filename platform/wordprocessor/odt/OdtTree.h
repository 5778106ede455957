#pragma once

#include <pugixml.hpp>

namespace platform::word::odt {

// Walks every node below `root` in document order without recursion (a template may nest
// elements hundreds of thousands deep): `enter(node)` when the walk reaches a node, `leave(node)`
// when its subtree is done. `enter` returns false to end the walk at once (no more calls to
// either). Neither may remove nodes.
template <typename Enter, typename Leave> void walkTree(pugi::xml_node root, Enter enter, Leave leave) {
    pugi::xml_node node = root.first_child();
    while (node) {
        if (!enter(node))
            return;
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        for (;;) {
            leave(node);
            if (node.next_sibling()) {
                node = node.next_sibling();
                break;
            }
            node = node.parent();
            if (node == root)
                return;
        }
    }
}

// Removes `node` with its subtree, the leaves first: pugixml destroys a removed subtree
// recursively, which a deeply nested one would overflow the stack with.
void removeTree(pugi::xml_node node);

} // namespace platform::word::odt
