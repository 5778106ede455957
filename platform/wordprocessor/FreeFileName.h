#pragma once

#include <QString>

namespace platform::word {

// Creates a new, empty file for a document that must not replace an older one: the first name
// is `<folder>/<baseName><suffix>`, the next ones `<baseName> (2)<suffix>`, `(3)`, ... The file
// is created exclusively, so a name another program or merge took in the meantime is skipped,
// never reused. Returns the path; the caller writes the document over the empty file (or
// removes it on failure). Throws platform::Error when the folder takes no new file.
QString createFreeFile(const QString& folder, const QString& baseName, const QString& suffix);

} // namespace platform::word
