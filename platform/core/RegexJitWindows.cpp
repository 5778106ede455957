// Windows only: QRegularExpression without its just-in-time compiler.
//
// With the JIT, every thread that matches a regular expression makes Qt's thread_local JIT stack,
// and the mingw toolchain destroys such objects when the thread ends only after their storage
// has been freed (see PerThread.h): a worker thread that formatted a field or wrote a cell with a
// regular expression crashes the program as it ends. Without the JIT, PCRE2 interprets the
// pattern and the thread-local stack is never made. The variable is set while this library
// loads, before any pattern is compiled (Qt reads it once); a value the user set stays.
#include <QByteArray>
#include <QtGlobal>

namespace {

[[maybe_unused]] const bool regexJitOff = [] {
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT"))
        qputenv("QT_ENABLE_REGEXP_JIT", QByteArrayLiteral("0"));
    return true;
}();

} // namespace
