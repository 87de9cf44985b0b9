#include "UnitSet.h"
