// The other half, beside it.
#include "First.h"
#include "platform/Process.h"
