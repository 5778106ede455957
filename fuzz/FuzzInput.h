#pragma once

// The surroundings every harness shares: a Qt application object for code that needs one, and
// a private temporary folder of this process where the input is written as a file for readers
// that take a path.

#include <QString>
#include <cstddef>
#include <cstdint>

namespace tavikfuzz {

// Creates the one QCoreApplication of the process (once; later calls do nothing).
void startApplication();

// Writes the input to `name` in the process's temporary folder, replacing the previous input,
// and returns the file's path.
QString writeInput(const std::uint8_t* data, std::size_t size, const char* name);

// Keeps the compiler from dropping work whose result a harness only computes to touch it.
template <typename T> inline void keep(const T& value) {
    asm volatile("" : : "r,m"(value) : "memory");
}

// A path in the process's temporary folder for a file a harness lets the code write.
QString scratchPath(const char* name);

} // namespace tavikfuzz
