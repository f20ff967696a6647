// Not part of any circle: it only leads into one.
#include "Loop.h"
