/*
 * Guards the exported entry point: a null connection yields an empty text.
 */
#include "excel-exchange/adotools.h"

#include "excel-exchange/core/ProviderErrors.h"

TAVIK_ADDON_EXPORT QString GetAllADOErrors(platform::data::Connection* cn) {
    return cn ? tavikexcelimex::allProviderErrors(*cn) : QString();
}
