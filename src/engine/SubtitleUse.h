#pragma once
// How a row's subtitles reach the output: burnt into the picture, or a text subtitle track
// where the output's container takes one (Matroska, MP4/MOV, WebM).
#include <string>

class CSourceItem;

// True when a file of this extension (".mkv", "webm", any letter case) takes text subtitle
// tracks.
bool TakesSubtitleTracks(const std::string& extension);

// Whether the item's output under the current profile takes text subtitle tracks (its
// container does and the batch does not join).
bool CurrentOutputTakesSubtitleTracks(const CSourceItem& item);

// The encoder's subtitle options for the item: its subtitle stream (when one is chosen) and
// its subtitle file (when it names an existing file), each as a track or burnt in by the
// item's subtitleUse. burnOptions: the code page, font and placement options that go with
// what is burnt in; tracks: whether this output takes tracks (the container does and the
// run is not part of a join).
std::string SubtitleArguments(const CSourceItem& item, bool fileExists, bool tracks,
                              const std::string& burnOptions);

// The words the window and the command line show for how a row's subtitles are used.
enum class SubtitleUseShown { None, BurnIn, Track, NotUsed };
SubtitleUseShown ShownSubtitleUse(const CSourceItem& item, bool tracks);
