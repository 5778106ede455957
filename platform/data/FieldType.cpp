#include "platform/data/FieldType.h"
