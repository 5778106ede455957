#pragma once

// Writes a zip package (xlsx, ods, docx) from named parts, so that a harness can hold most
// parts fixed and put the fuzz input in one of them. Entries are stored uncompressed: the
// readers' inflating is fuzzed through the whole-file harnesses, and storing is fast.

#include <QString>
#include <string>
#include <utility>
#include <vector>

namespace tavikfuzz {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Replaces the file at `path`; aborts when it cannot be written (a harness fault, not a find).
void writeZipPackage(const QString& path, const Entries& entries);

} // namespace tavikfuzz
