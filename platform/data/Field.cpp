#include "platform/data/Field.h"
