#include "ClientDataSet.h"
