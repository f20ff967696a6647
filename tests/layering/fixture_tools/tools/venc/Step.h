#include "Turn.h"
