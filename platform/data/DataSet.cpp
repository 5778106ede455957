#include "platform/data/DataSet.h"
