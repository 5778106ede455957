/*
 * Sets the locale that later default-constructed QLocale objects pick up; any other system locale
 * stays untouched.
 */
#include "host/core/HostLocale.h"

#include <QLocale>

namespace host {

void applyDefaultLocale() {
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

} // namespace host
