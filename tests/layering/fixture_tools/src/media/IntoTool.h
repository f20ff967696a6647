// A media header that reaches into a tool: the check must name it.
#include "platform/Folders.h"
#include "venc/Transcoder.h"
