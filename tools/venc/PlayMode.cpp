#include "PlayMode.h"

#include <gst/gst.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace venc {

namespace {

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

}  // namespace

int RunPlayMode(const std::vector<std::string>& args, std::string* error) {
    std::string input;
    double from = 0, to = -1;
    const char* fakeEnv = std::getenv("VENC_PLAY_FAKE_SINKS");
    bool fake = fakeEnv && std::strcmp(fakeEnv, "1") == 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "-i" && hasValue) {
            input = args[++i];
        } else if (args[i] == "-from" && hasValue) {
            if (!ReadSeconds(args[++i], &from)) {
                *error = "-from: '" + args[i] + "' is not a time in seconds";
                return 1;
            }
        } else if (args[i] == "-to" && hasValue) {
            if (!ReadSeconds(args[++i], &to)) {
                *error = "-to: '" + args[i] + "' is not a time in seconds";
                return 1;
            }
        } else if (args[i] == "-fakesinks") {
            fake = true;
        } else {
            *error = "play mode: unknown or incomplete option '" + args[i] + "'";
            return 1;
        }
    }
    if (input.empty() || (to >= 0 && to <= from)) {
        *error = "play mode needs -i and a span that ends after it starts";
        return 1;
    }
    gst_init(nullptr, nullptr);
    GError* uriError = nullptr;
    gchar* uri = gst_filename_to_uri(input.c_str(), &uriError);
    if (!uri) {
        *error = "cannot name '" + input + "' for the player";
        if (uriError)
            g_error_free(uriError);
        return 1;
    }
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin) {
        g_free(uri);
        *error = "GStreamer's playbin is missing";
        return 1;
    }
    g_object_set(playbin, "uri", uri, nullptr);
    g_free(uri);
    if (fake) {
        for (const char* property : {"video-sink", "audio-sink"}) {
            GstElement* sink = gst_element_factory_make("fakesink", nullptr);
            g_object_set(sink, "sync", TRUE, nullptr);
            g_object_set(playbin, property, sink, nullptr);
        }
    }
    int result = 1;
    double reached = from;
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    if (WaitSettled(playbin, error)) {
        const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
        const gint64 start = static_cast<gint64>(from * GST_SECOND);
        const gint64 stop = to >= 0 ? static_cast<gint64>(to * GST_SECOND) : -1;
        if (!gst_element_seek(playbin, 1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, start,
                              stop >= 0 ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE, stop)) {
            *error = "the player cannot seek in '" + input + "'";
        } else if (WaitSettled(playbin, error)) {
            gst_element_set_state(playbin, GST_STATE_PLAYING);
            GstBus* bus = gst_element_get_bus(playbin);
            for (;;) {
                GstMessage* m = gst_bus_timed_pop_filtered(
                    bus, 100 * GST_MSECOND,
                    static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
                gint64 position = 0;
                if (gst_element_query_position(playbin, GST_FORMAT_TIME, &position))
                    reached = std::max(reached, static_cast<double>(position) / GST_SECOND);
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
        }
    }
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    if (result == 0)
        std::printf("played %.3f %.3f\n", from, reached);
    return result;
}

}  // namespace venc
