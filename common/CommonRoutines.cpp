#include "CommonRoutines.h"
