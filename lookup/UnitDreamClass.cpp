#include "UnitDreamClass.h"
