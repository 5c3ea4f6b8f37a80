#include "run/console/console.h"
