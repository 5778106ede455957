// Qt keeps the PCRE2 JIT stack of a thread in a thread_local. With mingw-w64's thread-local
// storage, a thread that Qt did not start (std::thread, std::async) frees that storage before
// the destructor runs when it ends: a workbook saved or read on such a thread crashed the
// program as the thread finished. Matching without JIT needs no such stack. Qt reads the
// variable at its first pattern, long after the libraries are loaded; a value the user set
// stays.
#include <QByteArray>
#include <QtGlobal>

#ifdef Q_OS_WIN
namespace {

const bool regularExpressionJitOff = [] {
    if (qEnvironmentVariableIsEmpty("QT_ENABLE_REGEXP_JIT"))
        qputenv("QT_ENABLE_REGEXP_JIT", QByteArray("0"));
    return true;
}();

} // namespace
#endif
