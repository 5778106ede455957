#pragma once

#include <QString>

namespace platform::word {

// Sets the title of a document's properties (an .odt's dc:title in meta.xml, a .docx's in
// docProps/core.xml), which viewers show and a PDF made from it takes as its title. The package
// is written anew beside the file and renamed over it; its other parts are copied as they are.
// A document without a properties part gets one (and the package's content types and
// relationships, or its manifest, name it).
// Throws platform::Error with a German message when the file cannot be read or written.
void setDocumentTitle(const QString& document, const QString& title);

} // namespace platform::word
