#include "platform/core/CNumericLocale.h"

#include <clocale>

#ifdef _WIN32
#include <cstdlib>
#include <string>
#else
#include <locale.h>
#endif

namespace platform {

#ifdef _WIN32

// Windows has no uselocale: the thread gets a locale of its own for the guard's lifetime.
CNumericLocale::CNumericLocale() {
    m_previousMode = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    m_previous = new std::string(current ? current : "C");
    std::setlocale(LC_NUMERIC, "C");
}

CNumericLocale::~CNumericLocale() {
    auto* previous = static_cast<std::string*>(m_previous);
    std::setlocale(LC_NUMERIC, previous->c_str());
    delete previous;
    _configthreadlocale(m_previousMode);
}

#else

namespace {

// The process's locale with the C numeric category, made once; the other categories are those
// in force at first use, which the guarded libraries do not consult.
locale_t cNumeric() {
    static const locale_t locale = [] {
        locale_t base = duplocale(LC_GLOBAL_LOCALE);
        locale_t made = base ? newlocale(LC_NUMERIC_MASK, "C", base) : locale_t(nullptr);
        if (!made) {
            if (base)
                freelocale(base);
            made = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        }
        return made;
    }();
    return locale;
}

} // namespace

CNumericLocale::CNumericLocale() {
    if (const locale_t c = cNumeric())
        m_previous = uselocale(c);
}

CNumericLocale::~CNumericLocale() {
    if (m_previous)
        uselocale(static_cast<locale_t>(m_previous));
}

#endif

void useCNumericLocale() {
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace platform
