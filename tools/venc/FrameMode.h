#pragma once
// venc's frame mode: pictures of a source at given times, for the window's Split dialog,
// thumbnails and previews (the window never decodes a user's file itself).
//
//   venc -frames [-key] -i INPUT -at T[,T...] [-box WxH] -o OUTPUT
//
// T: seconds from the input's start (C form, "12.345"). Exact (the default): the frame shown
// at T, the first whose time stamp is at or after T, decoded forward from the key frame before
// it (the same frame a conversion trimmed at T begins with). -key: the key frame at or before
// T, which needs no decoding forward. -box: the picture is scaled to fit the box, its display
// aspect kept (the pixel aspect applied); without it the picture keeps its stored size with
// the pixel aspect applied. OUTPUT "-": records on standard output, each
// "VCFRAME <index> <seconds> <width> <height> <bytes>\n" and the PNG; else PNG files: with
// one time the file OUTPUT; with several "%d" in OUTPUT stands for the time's index.
//
//   venc -frames [-key] -serve -i INPUT [-box WxH]
//
// Serves pictures of the file opened once: a request a line on standard input, "<id> <T>",
// one record out for each on standard output (its index is the id; "VCNONE <id>\n" when there
// is no picture), until standard input ends.
#include <string>
#include <vector>

namespace venc {

struct FrameModeOptions {
    std::string input;
    std::vector<double> times;
    bool keyFrame = false;
    bool serve = false;
    int boxWidth = 0, boxHeight = 0;
    std::string output;
};

// args: the arguments after "-frames". False with error set when they are not understood.
bool ParseFrameModeOptions(const std::vector<std::string>& args, FrameModeOptions& out,
                           std::string* error);
// 0 when every picture was written; 1 on failure (error says why).
int RunFrameMode(const FrameModeOptions& o, std::string* error);

// The picture size inside the box for a source of w x h with pixel aspect sarNum:sarDen
// (0:x as square); both even-free, at least 1. No box (0): the display size.
void FitInBox(int w, int h, int sarNum, int sarDen, int boxW, int boxH, int* outW, int* outH);

}  // namespace venc
