#pragma once

#include "platform/wordprocessor/MergeTable.h"

#include <QString>

namespace wordbench {

// The two-page report template of the tests, packed into a .docx at `docx`.
void packTemplate(const QString& docx);
// A class of `pupils` pupils with every column the template uses.
platform::word::MergeTable classData(int pupils);
// Unpacks a .docx into a folder (for timing zip on the same files).
void unpack(const QString& docx, const QString& folder);

} // namespace wordbench
