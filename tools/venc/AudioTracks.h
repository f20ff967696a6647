#pragma once
// The source's own words carried into the output, and every audio track kept.
//
// Tags: Matroska, WebM, MP4 and MOV outputs of one input get the source's title, its chapters
// within the span converted (moved to the output's time), and each stream's language and title
// from the source stream it was made of.
//
// Every audio track (-allaudio): for those containers, the audio streams of the source besides
// the one chosen (-aid, else the best) are converted with the same sound settings, each in a
// run of its own into a scratch folder, and joined with the main output stream by stream into
// the work file, which then becomes the output. The chosen track comes first and is the
// default one; the others follow in the source's order.
#include <functional>
#include <string>
#include <vector>

#include "Libav.h"
#include "Transcoder.h"

struct VencOptions;

namespace venc {

// The muxers whose files take titles, languages and chapters.
bool TakesSourceTags(const std::string& muxer);

// One chapter of the source, in seconds of the source.
struct SourceChapter {
    double start = 0, end = 0;
    std::string title;
};

// Chapters of the span [start, start + length) (length < 0: to the end) moved to the
// output's time: a chapter that begins before the span begins at 0, one past it is dropped,
// the last one ends where the span does. Pure.
std::vector<SourceChapter> ChaptersInSpan(const std::vector<SourceChapter>& chapters, double start,
                                          double length);

// Before the output's header is written: the title, chapters and the streams' languages and
// titles of the one input. video/audio: the output's streams (null when not written); the
// audio is tagged from the source stream -aid selects. Nothing for other muxers, joins and
// decode scripts.
void CarrySourceTags(AVFormatContext* out, const std::string& muxer, const VencOptions& o,
                     AVStream* video, AVStream* audio);

// The run with every audio track, for -allaudio; runOne converts one output as venc would
// without it. Where the container or the run cannot take more tracks (another muxer, a join,
// a size target, a source of one track) it is runOne with the options as they are, and a
// note says why.
using RunOneOutput =
    std::function<VencResult(const VencOptions& o, IVencHost& host, std::string* error)>;
VencResult RunWithEveryAudioTrack(const VencOptions& o, IVencHost& host, std::string* error,
                                  const RunOneOutput& runOne);

}  // namespace venc
