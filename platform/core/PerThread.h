#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QThreadStorage>
#endif

namespace platform {

// The value of type T that the calling thread keeps for itself, one per `Site` (a tag type named
// at the place that uses it), made with T's default constructor on first use in each thread.
//
// On Windows the mingw toolchain's `thread_local` objects are destroyed when their thread ends
// only after the emulated thread-local storage that holds them has been freed; a destructor that
// reads its object (a QLocale, a QString) then works on freed memory and crashes the program. Qt's
// own thread storage keeps the value on the heap and destroys it while it is still there.
template <typename T, typename Site> T& perThread() {
#ifdef Q_OS_WIN
    static QThreadStorage<T> storage;
    return storage.localData();
#else
    thread_local T value;
    return value;
#endif
}

} // namespace platform
