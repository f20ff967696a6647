#pragma once
// The shape a source is seen at: its display aspect (width × pixel aspect / height) and the
// text shown beside its size in the Properties dialog and on the command line.
#include <string>

namespace display_aspect {

// width × sarNum / (height × sarDen); a pixel aspect with a part of 0 or less counts as square
// (a tool that does not report it writes 0:0). 0 when the size is not known.
double Of(int width, int height, int sarNum, int sarDen);

// "16:9", "4:3", "1:1", "9:16", "3:4" or "21:9" for a shape within 1 % of one of them, else
// the ratio to 1 with two decimals and a dot whatever the locale ("1.85:1", "0.56:1"); empty
// when the size is not known.
std::string Text(int width, int height, int sarNum, int sarDen);

}  // namespace display_aspect
