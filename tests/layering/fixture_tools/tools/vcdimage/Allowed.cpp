// Includes that a tool may make: its common area, the protocol, the disc rules.
#include "common/ToolLink.h"
#include "disc/MpegCheck.h"
#include "protocol/SharedBlock.h"
