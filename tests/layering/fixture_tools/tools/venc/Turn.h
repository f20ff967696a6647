#include "venc/Loop.h"
