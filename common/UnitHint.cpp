#include "UnitHint.h"
