#pragma once

#include "addon-base/AddonRecord.h"

#include <QString>

namespace platform::data {
class ClientDataSet;
} // namespace platform::data

namespace tavikzeugnis {

// What the host hands the report dialog: the class texts, the report subjects, the host's
// connection and pupil table, the report table and the settings key of the report templates.
// The objects stay the host's.
struct TZeugnisrec : tavik::TAddonRecord {
    platform::data::ClientDataSet* ZTable = nullptr;
    QString Filename;
};

} // namespace tavikzeugnis
