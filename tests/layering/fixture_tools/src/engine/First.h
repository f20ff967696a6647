// Half of a circle inside the engine, through an area path.
#include "engine/Second.h"
