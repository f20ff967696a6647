#pragma once
// The disc meter while fit to disc is on: instead of the minutes of the ticked videos against
// the minutes a disc holds, the share of the chosen disc the plan fills, in per cent (the red
// band from 100: titles that do not fit show the share they would need).
#include "engine/ConverterEngine.h"
#include "engine/SharedRules.h"

class CSizeRange;

// Sets the meter's scale, value and tip for the plan and returns true while fit to disc is
// active; false (the meter untouched) when it is not.
bool ShowPlannedFill(CSizeRange& meter, const CConverterEngine::DiscFitState& fit, const TrFn& tr);
