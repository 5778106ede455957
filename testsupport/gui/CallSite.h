#pragma once

namespace testsupport {

// Where a test helper was called, so that its failures point at the test's line. The same as
// std::source_location, which clang 14 (the sanitizer and fuzz builds) does not provide with
// this standard library: __builtin_FILE and __builtin_LINE in default arguments name the caller.
class CallSite {
public:
    static CallSite current(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
        return CallSite(file, line);
    }
    const char* file_name() const { return m_file; }
    int line() const { return m_line; }

private:
    CallSite(const char* file, int line) : m_file(file), m_line(line) {}
    const char* m_file;
    int m_line;
};

} // namespace testsupport
