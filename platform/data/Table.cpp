#include "platform/data/Table.h"
