#include "ColumnGrid.h"
