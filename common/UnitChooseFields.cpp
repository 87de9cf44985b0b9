#include "UnitChooseFields.h"
