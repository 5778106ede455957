/*
 * Asks for the documents and application-data folders first, then for the two that hold settings
 * and report cards.
 */
#include "host/core/HostFolders.h"

#include "addon-base/delfunc.h"
#include "addon-base/tavikfiles.h"

namespace host {

void ensureHostFolders() {
    for (const QString& folder :
         {tavik::getdocpath(), tavik::getappdatapath(), tavik::getconfigpath(), tavik::getzeugnispath()})
        tavik::createdirectory(folder);
}

} // namespace host
