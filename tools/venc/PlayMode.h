#pragma once
// venc's play mode: plays a span of a source with picture and sound (GStreamer's playbin), for
// the window's Split dialog; the window never decodes a user's file itself.
//
//   venc -play -i INPUT [-from S] [-to E] [-fakesinks]
//
// S and E: seconds from the input's start (C form). Playing starts at the frame at S and ends
// at E (or at the input's end). -fakesinks (or VENC_PLAY_FAKE_SINKS=1 in the environment):
// nothing is shown or heard but the clock runs as it would (for tests). On its end it prints
// "played <from> <to>" with the positions reached, in seconds.
#include <string>
#include <vector>

namespace venc {

// args: the arguments after "-play". 0 when the span was played; 1 on failure (error says why).
int RunPlayMode(const std::vector<std::string>& args, std::string* error);

}  // namespace venc
