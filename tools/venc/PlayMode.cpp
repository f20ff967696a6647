/*
 * Plays one span of a media file through GStreamer's playbin and prints how far it got. The
 * arguments become a PlayRequest, from which a player is built, paused, sought to the span and
 * then set playing until the end of stream or an error. The pause and the seek finish
 * asynchronously, so each is waited for on the pipeline's bus before the next step. Failures
 * travel back as a text in *error and a result of 1.
 */
#include "PlayMode.h"

#include <gst/gst.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace venc {

namespace {

// Takes the text only if strtod consumed all of it, so "12x" fails; the empty text needs its own
// test because strtod stops at its terminator too. The ceiling of 1e7 seconds keeps the later
// conversion to nanoseconds (1e16) well inside a gint64. *out is untouched on failure.
bool ReadSeconds(const std::string& text, double* out) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);  // venc runs in the C locale
    if (text.empty() || !end || *end != '\0' || !std::isfinite(v) || v < 0 || v > 1e7)
        return false;
    *out = v;
    return true;
}

// Waits for the pipeline to settle after a state change or a seek; false on an error.
bool WaitSettled(GstElement* pipeline, std::string* error) {
    GstBus* bus = gst_element_get_bus(pipeline);
    bool ok = false;
    for (;;) {
        // The filtered pop discards other messages while it waits. The 20 seconds bound each wait,
        // so a pipeline that neither settles nor reports an error still ends in a failure.
        GstMessage* m = gst_bus_timed_pop_filtered(
            bus, 20 * GST_SECOND,
            static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
        if (!m) {
            *error = "the player did not get ready";
            break;
        }
        const bool failed = GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR;
        if (failed) {
            GError* e = nullptr;
            gst_message_parse_error(m, &e, nullptr);
            *error = std::string("cannot play: ") + (e ? e->message : "unknown error");
            if (e)
                g_error_free(e);
        }
        gst_message_unref(m);
        ok = !failed;
        break;
    }
    gst_object_unref(bus);
    return ok;
}

// What the play mode is asked: the file, the span, and sinks that show nothing (tests).
struct PlayRequest {
    std::string input;
    // In seconds; a negative `to` means no end was given, so playing runs to the end of the input.
    double from = 0, to = -1;
    bool fake = false;
};

bool ParsePlayOptions(const std::vector<std::string>& args, PlayRequest* r, std::string* error) {
    const char* fakeEnv = std::getenv("VENC_PLAY_FAKE_SINKS");
    r->fake = fakeEnv && std::strcmp(fakeEnv, "1") == 0;
    for (size_t i = 0; i < args.size(); ++i) {
        // An option standing last without its value falls through to the final branch and is
        // reported there as incomplete.
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "-i" && hasValue) {
            r->input = args[++i];
        } else if (args[i] == "-from" && hasValue) {
            if (!ReadSeconds(args[++i], &r->from)) {
                *error = "-from: '" + args[i] + "' is not a time in seconds";
                return false;
            }
        } else if (args[i] == "-to" && hasValue) {
            if (!ReadSeconds(args[++i], &r->to)) {
                *error = "-to: '" + args[i] + "' is not a time in seconds";
                return false;
            }
        } else if (args[i] == "-fakesinks") {
            r->fake = true;
        } else {
            *error = "play mode: unknown or incomplete option '" + args[i] + "'";
            return false;
        }
    }
    // An empty span is refused as well: -from 5 -to 5 fails, while -from 5 alone passes because
    // `to` stays -1.
    if (r->input.empty() || (r->to >= 0 && r->to <= r->from)) {
        *error = "play mode needs -i and a span that ends after it starts";
        return false;
    }
    return true;
}

// A playbin for the file, with silent sinks when asked; null with a reason.
GstElement* MakePlayer(const PlayRequest& r, std::string* error) {
    GError* uriError = nullptr;
    gchar* uri = gst_filename_to_uri(r.input.c_str(), &uriError);
    if (!uri) {
        *error = "cannot name '" + r.input + "' for the player";
        if (uriError)
            g_error_free(uriError);
        return nullptr;
    }
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin) {
        g_free(uri);
        *error = "GStreamer's playbin is missing";
        return nullptr;
    }
    g_object_set(playbin, "uri", uri, nullptr);
    g_free(uri);
    if (r.fake) {
        for (const char* property : {"video-sink", "audio-sink"}) {
            GstElement* sink = gst_element_factory_make("fakesink", nullptr);
            // fakesink does not follow the clock by default; without sync the span would rush
            // through as fast as it decodes.
            g_object_set(sink, "sync", TRUE, nullptr);
            g_object_set(playbin, property, sink, nullptr);
        }
    }
    return playbin;
}

// Plays until the end or an error, noting the furthest position reached; 0 at the end.
int PlayToEnd(GstElement* playbin, double* reached, std::string* error) {
    gst_element_set_state(playbin, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(playbin);
    int result = 1;
    for (;;) {
        // Waking every 100 ms lets the position be sampled while playing goes on; a timeout gives
        // null and just loops.
        GstMessage* m = gst_bus_timed_pop_filtered(
            bus, 100 * GST_MSECOND,
            static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        // Asked before the message is looked at, so the position at the end of stream counts too.
        // A failed query leaves *reached as it was.
        gint64 position = 0;
        if (gst_element_query_position(playbin, GST_FORMAT_TIME, &position))
            *reached = std::max(*reached, static_cast<double>(position) / GST_SECOND);
        if (!m)
            continue;
        const bool eos = GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
        if (!eos) {
            GError* e = nullptr;
            gst_message_parse_error(m, &e, nullptr);
            *error = std::string("cannot play: ") + (e ? e->message : "unknown error");
            if (e)
                g_error_free(e);
        }
        gst_message_unref(m);
        result = eos ? 0 : 1;
        break;
    }
    gst_object_unref(bus);
    return result;
}

// The span sought and played; 0 when it played to its end.
int PlaySpan(GstElement* playbin, const PlayRequest& r, double* reached, std::string* error) {
    // The seek needs a pipeline that has prerolled, hence PAUSED and the wait first.
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    if (!WaitSettled(playbin, error))
        return 1;
    // ACCURATE asks for the exact position rather than a nearby key frame; FLUSH drops what was
    // prerolled and makes the pipeline preroll again, which the second wait relies on.
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    const gint64 start = static_cast<gint64>(r.from * GST_SECOND);
    // With a stop position set, the end of stream comes there: -to 2.5 gives 2500000000 ns.
    const gint64 stop = r.to >= 0 ? static_cast<gint64>(r.to * GST_SECOND) : -1;
    if (!gst_element_seek(playbin, 1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, start,
                          stop >= 0 ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE, stop)) {
        *error = "the player cannot seek in '" + r.input + "'";
        return 1;
    }
    if (!WaitSettled(playbin, error))
        return 1;
    return PlayToEnd(playbin, reached, error);
}

}  // namespace

int RunPlayMode(const std::vector<std::string>& args, std::string* error) {
    PlayRequest r;
    if (!ParsePlayOptions(args, &r, error))
        return 1;
    gst_init(nullptr, nullptr);
    GstElement* playbin = MakePlayer(r, error);
    if (!playbin)
        return 1;
    // Starts at the span's start, so the printed end is never before it.
    double reached = r.from;
    const int result = PlaySpan(playbin, r, &reached, error);
    // Reached on failure too: an element must be back in the NULL state before its last reference
    // goes.
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    if (result == 0)
        std::printf("played %.3f %.3f\n", r.from, reached);
    return result;
}

}  // namespace venc
