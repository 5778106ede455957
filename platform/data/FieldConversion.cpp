#include "platform/data/FieldConversion.h"
