#include "LoadUnits.h"
