#pragma once

class QTextBrowser;

namespace lxhilfe {

// Shows the help page to a screen reader as a document: named by the page's title, its text
// readable through the text interface, and each link a child of its own (role Link, named by its
// text, with a "press" action that follows it). Qt's own interface shows the page as one
// unnamed text without links.
void useHelpDocumentInterface(QTextBrowser* browser);
// The help window's own interface (a window, not a plain widget); installed before the window
// is made.
void installHelpInterfaces();

} // namespace lxhilfe
