#include "FlatDialog.h"
