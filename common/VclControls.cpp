#include "VclControls.h"
