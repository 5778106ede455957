#include "platform/data/CheckedCast.h"
