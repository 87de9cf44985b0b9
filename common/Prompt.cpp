#include "Prompt.h"
