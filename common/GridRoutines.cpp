#include "GridRoutines.h"
