#include "platform/data/Connection.h"
