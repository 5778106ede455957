#pragma once

// How the text exchange reads and stores the records of a class (see platform/data's
// RecordSource and RecordSink).

#include "platform/data/RecordSource.h"
#include "platform/data/SqliteAppender.h"
#include "platform/data/SqliteHandle.h"

namespace tavikcsv {

// A table in a database straight through the database (the same values and texts, several
// times faster), or always through the dataset's fields.
using TableAccess = platform::data::RecordAccess;

using platform::data::SqliteAppender;
using platform::data::sqliteHandleOf;

} // namespace tavikcsv
