#include "GridNavigation.h"
