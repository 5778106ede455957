#pragma once

namespace platform {

// Makes the C library format and read numbers in the C form ("0.7", never "0,7") on the current
// thread while it lives, whatever locale the process runs under. QCoreApplication sets the
// process locale from the environment, so printf, strtod and every C library that formats with
// them (libxlsxwriter writes its XML so) follow the user's decimal comma unless guarded. Only
// the numeric category changes, only on this thread, and the previous setting comes back on
// destruction; guards nest.
class CNumericLocale {
public:
    CNumericLocale();
    ~CNumericLocale();
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    void* m_previous = nullptr;
    [[maybe_unused]] int m_previousMode = 0;
};

// For a program's main after its QCoreApplication exists: the process's numeric category back
// to "C", as Qt's documentation advises, so that no C library formats numbers with the user's
// decimal comma. Qt's own number texts (QLocale) are not affected.
void useCNumericLocale();

} // namespace platform
