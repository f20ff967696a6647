// The common area may not lean on a tool above it.
#include "platform/Folders.h"
#include "venc/Transcoder.h"
