// A stand-in for the encoder in the engine's tests: it keeps the encoder's duties towards the
// program (block, status, abort request, progress message) and does no media work.
//
// What it does for an input is written in the input itself, as "key=value" lines (the
// rest of the file is padding so that the probe's size test passes):
//   width, height, duration, vcodec, acodec, vbitrate, abitrate, srate, channels, fps,
//   tracks (number of audio stream entries), probesteps (the test run's length in steps of
//   30 ms), probe=fail, builtin=fail (only the decode
//   script path succeeds), probe=wait (the test run waits for the abort request, then fails;
//   at most a minute), convert=fail, convert=status99, steps (progress steps of 30 ms),
//   exit=N (process exit code, which the program must ignore), cause=N and detail=TEXT
//   (with convert=fail: the cause a real tool writes into the block), convert=stopped (ends
//   as stopped without the abort request, as an older encoder did on a signal from outside),
//   problem=N and detail=TEXT (a conversion that succeeds but notes a problem of its file, as
//   a real tool does for a source that ended early), loudness=N (a loudness measuring pass
//   of N steps of 30 ms before the conversion's steps, written into the block's
//   loudnessProgress as a real tool does).
// "--cause N DETAIL" before the other arguments: only writes that cause and a failure into
// the block named by -sfm and exits 1 (for scripts that stand in for a failing encoder).
// Every run appends one line to $FAKE_VENC_LOG: the arguments separated by " | ".
// A conversion writes the output file: "converted <input> ss=<s> endpos=<e>\n", and a join
// concatenates its inputs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/SharedMemory.h"
#include "platform/WindowMessage.h"
#include "protocol/SharedBlock.h"

namespace {

std::map<std::string, std::string> ReadFacts(const std::string& path) {
    std::map<std::string, std::string> facts;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq != std::string::npos && line[0] != '#')
            facts[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return facts;
}

// The source named by a decode script's first line.
std::string ScriptSource(const std::string& script) {
    std::ifstream in(script);
    std::string line;
    std::getline(in, line);
    const std::string head = "DirectShowSource(\"";
    const std::string tail = "\",fps=30.0,convertfps=true)";
    if (line.compare(0, head.size(), head) != 0 || line.size() < head.size() + tail.size())
        return "";
    std::string doubled = line.substr(head.size(), line.size() - head.size() - tail.size());
    std::string path;
    for (size_t i = 0; i < doubled.size(); ++i) {
        path += doubled[i];
        if (doubled[i] == '\\' && i + 1 < doubled.size() && doubled[i + 1] == '\\')
            ++i;
    }
    return path;
}

int Int(const std::map<std::string, std::string>& f, const char* key, int def = 0) {
    auto it = f.find(key);
    return it == f.end() ? def : std::atoi(it->second.c_str());
}

std::string Str(const std::map<std::string, std::string>& f, const char* key) {
    auto it = f.find(key);
    return it == f.end() ? "" : it->second;
}

bool EndsWith(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    int32_t onlyCause = -1;
    std::string onlyDetail;
    if (args.size() >= 3 && args[0] == "--cause") {
        onlyCause = std::atoi(args[1].c_str());
        onlyDetail = args[2];
        args.erase(args.begin(), args.begin() + 3);
    }
    if (const char* log = getenv("FAKE_VENC_LOG")) {
        std::ofstream out(log, std::ios::app);
        for (size_t i = 0; i < args.size(); ++i)
            out << (i ? " | " : "") << args[i];
        out << "\n";
    }
    std::string block, output;
    int ss = -1, endpos = -1;
    std::vector<std::string> inputs;
    bool joinRun = false;  // a join names its output before its inputs
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto next = [&]() { return i + 1 < args.size() ? args[++i] : std::string(); };
        if (a == "-sfm")
            block = next();
        else if (a == "-o")
            output = next();
        else if (a == "-ss")
            ss = std::atoi(next().c_str());
        else if (a == "-endpos")
            endpos = std::atoi(next().c_str());
        else if (a[0] == '-') {
            // Options with a value; flags of the templates are few and known.
            if (a != "-idx" && a != "-noodml" && a != "-nosound" && a != "-novideo" &&
                a != "-squarepixels")
                next();
        } else {
            if (inputs.empty() && !output.empty())
                joinRun = true;
            inputs.push_back(a);
        }
    }
    platform::SharedMemory memory;
    if (block.empty() || !memory.Open(block, kSharedBlockSize) || inputs.empty())
        return 3;
    auto* b = static_cast<SharedBlockLayout*>(memory.View());
    if (onlyCause >= 0) {
        WriteCause(*b, static_cast<ToolCause>(onlyCause), onlyDetail.c_str());
        StoreShared(b->status, kStatusFailure);
        return 1;
    }

    std::string input = inputs[0];
    bool viaScript = EndsWith(input, ".aok");
    std::string source = viaScript ? ScriptSource(input) : input;
    auto facts = ReadFacts(source);
    int exitCode = Int(facts, "exit", 0);

    if (!b->conversionRun) {  // the probe's test run
        // "probesteps=N": the test run takes N steps of 30 ms
        for (int i = 0; i < Int(facts, "probesteps", 0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (Str(facts, "probe") == "wait") {
            for (int i = 0; i < 2000 && LoadShared(b->abortRequest) != 1; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            return exitCode;
        }
        if (Str(facts, "probe") == "fail" || (Str(facts, "builtin") == "fail" && !viaScript) ||
            facts.empty())
            return exitCode;
        CopyField(b->videoCodec, Str(facts, "vcodec").c_str());
        CopyField(b->audioCodec, Str(facts, "acodec").c_str());
        b->videoBitrate = Int(facts, "vbitrate");
        b->duration = static_cast<uint32_t>(Int(facts, "duration"));
        b->width = Int(facts, "width");
        b->height = Int(facts, "height");
        // "sar=64:45"; none leaves 0:0, as an encoder that does not report it
        const std::string sar = Str(facts, "sar");
        if (sar.find(':') != std::string::npos) {
            b->sampleAspectNum = std::atoi(sar.c_str());
            b->sampleAspectDen = std::atoi(sar.c_str() + sar.find(':') + 1);
        }
        b->frameRate = static_cast<float>(std::atof(Str(facts, "fps").c_str()));
        b->audioBitrate = Int(facts, "abitrate");
        b->sampleRate = Int(facts, "srate");
        b->channels = Int(facts, "channels");
        for (int t = 0; t < Int(facts, "tracks") && t < kMaxTracks; ++t) {
            b->tracks[t].kind = 2;
            b->tracks[t].streamId = t + 1;
            CopyField(b->tracks[t].language, "eng");
        }
        std::ofstream(output) << "test output\n";
        StoreShared(b->status, kStatusSuccess);
        return exitCode;
    }

    // A conversion or a join: progress in steps, watching the abort request.
    int steps = Int(facts, "steps", 3);
    const int32_t owner = b->ownerWindow;
    const int measuring = Int(facts, "loudness");
    for (int s = 1; s <= measuring; ++s) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (LoadShared(b->abortRequest) == 1) {
            StoreShared(b->status, kStatusStopped);
            return exitCode;
        }
        StoreShared(b->loudnessProgress, std::max(1, 9999 * (s - 1) / measuring));
        platform::SendWindowMessage(block, owner, {WM_TOOL_PROGRESS, 0, 1000LL * s / measuring});
    }
    if (measuring > 0)
        StoreShared(b->loudnessProgress, 10000);
    for (int s = 1; s <= steps; ++s) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (LoadShared(b->abortRequest) == 1) {
            StoreShared(b->status, kStatusStopped);
            return exitCode;
        }
        platform::SendWindowMessage(block, owner, {WM_TOOL_PROGRESS, 0, 10000LL * s / steps});
    }
    if (Str(facts, "convert") == "fail") {
        if (!Str(facts, "cause").empty())
            WriteCause(*b, static_cast<ToolCause>(Int(facts, "cause")),
                       Str(facts, "detail").c_str());
        return exitCode;  // status stays 1
    }
    if (Str(facts, "convert") == "stopped") {
        StoreShared(b->status, kStatusStopped);
        return exitCode;
    }
    if (Str(facts, "convert") == "status99") {
        StoreShared(b->status, kStatusFailure99);
        return exitCode;
    }
    std::ofstream out(output, std::ios::binary);
    if (joinRun) {
        for (const std::string& in : inputs) {
            std::ifstream part(in, std::ios::binary);
            out << part.rdbuf();
        }
    } else {
        out << "converted " << source << " ss=" << ss << " endpos=" << endpos << "\n";
    }
    out.close();
    if (!joinRun && !Str(facts, "problem").empty())
        WriteCause(*b, static_cast<ToolCause>(Int(facts, "problem")), Str(facts, "detail").c_str());
    StoreShared(b->status, kStatusSuccess);
    return exitCode;
}
