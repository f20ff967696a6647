// A circle of three inside a tool: Loop.h, Step.h, Turn.h.
#include "Step.h"
#include "platform/Folders.h"
