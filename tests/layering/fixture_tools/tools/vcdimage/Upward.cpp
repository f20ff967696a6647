// A tool that reaches into the engine: the check must name it.
#include "engine/ConverterEngine.h"
