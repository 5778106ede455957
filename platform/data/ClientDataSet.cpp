#include "platform/data/ClientDataSet.h"
