// vcdimage: builds a Video CD or Super Video CD image (BIN/CUE) from a videocd description
// file by running vcdimager's vcdxbuild, and reports its progress to the program.
//
//   vcdimage [-sfm NAME] -x DESCRIPTION.xml -c IMAGE.cue -b IMAGE.bin [-p]
//
// -sfm names the shared block (without it the tool runs standalone: progress on standard
// error, result in the exit status); -p sends progress (stage 3 while the MPEG files are
// scanned, stage 4 while the image is written, 0..100 each). The result goes into the
// block's status: 0 success, 1 failure, 2 stopped by the abort request.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/ToolArgs.h"
#include "common/ToolLink.h"
#include "common/ToolMain.h"
#include "disc/MpegCheck.h"
#include "disc/ScratchFolder.h"
#include "platform/CommandLine.h"
#include "platform/Folders.h"
#include "protocol/ChildRunner.h"

namespace {

constexpr int kStageScan = 3;
constexpr int kStageWrite = 4;

struct Options {
    std::string sfm, xml, cue, bin;
    bool progress = false;
};

struct Description {
    std::string text;       // the file as read
    std::string discClass;  // "vcd", "svcd", "hqvcd"
    std::vector<std::string> sequences;
    // Where each sequence's src value lies in text, for the copy handed to vcdxbuild.
    std::vector<std::pair<size_t, size_t>> sourceRanges;
};

void Error(const std::string& text) {
    ToolError("vcdimage", text);
}

void AppendUtf8(std::string& out, unsigned long cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Replaces the character and entity references of an attribute value.
std::string DecodeReferences(const std::string& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '&') {
            out.push_back(in[i]);
            continue;
        }
        const size_t semi = in.find(';', i);
        if (semi == std::string::npos) {
            out.push_back(in[i]);
            continue;
        }
        const std::string ref = in.substr(i + 1, semi - i - 1);
        if (ref.size() > 1 && ref[0] == '#') {
            const bool hex = ref[1] == 'x' || ref[1] == 'X';
            AppendUtf8(out, strtoul(ref.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10));
        } else if (ref == "amp") {
            out.push_back('&');
        } else if (ref == "lt") {
            out.push_back('<');
        } else if (ref == "gt") {
            out.push_back('>');
        } else if (ref == "quot") {
            out.push_back('"');
        } else if (ref == "apos") {
            out.push_back('\'');
        } else {
            out += "&" + ref + ";";
        }
        i = semi;
    }
    return out;
}

// Where the value of attribute name lies inside one start tag's text (between its quotes);
// false when the tag has no such attribute.
bool AttributeRange(const std::string& tag, const std::string& name, size_t& begin, size_t& end) {
    size_t pos = 0;
    while ((pos = tag.find(name, pos)) != std::string::npos) {
        const bool startsWord = pos > 0 && (tag[pos - 1] == ' ' || tag[pos - 1] == '\t' ||
                                            tag[pos - 1] == '\n' || tag[pos - 1] == '\r');
        size_t p = pos + name.size();
        while (p < tag.size() && (tag[p] == ' ' || tag[p] == '\t'))
            ++p;
        if (startsWord && p < tag.size() && tag[p] == '=') {
            ++p;
            while (p < tag.size() && (tag[p] == ' ' || tag[p] == '\t'))
                ++p;
            if (p < tag.size() && (tag[p] == '"' || tag[p] == '\'')) {
                const size_t close = tag.find(tag[p], p + 1);
                if (close == std::string::npos)
                    return false;
                begin = p + 1;
                end = close;
                return true;
            }
        }
        pos += name.size();
    }
    return false;
}

// Value of attribute name inside one start tag's text, "" when absent.
std::string Attribute(const std::string& tag, const std::string& name) {
    size_t b = 0, e = 0;
    return AttributeRange(tag, name, b, e) ? DecodeReferences(tag.substr(b, e - b)) : std::string();
}

// Reads what the checks need from the description: the disc class and the sequence files.
bool ReadDescription(const std::string& path, Description& d, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": the description file cannot be read";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    d.text = ss.str();
    const std::string& text = d.text;
    const size_t root = text.find("<videocd");
    if (root == std::string::npos) {
        error = path + ": not a videocd description (no videocd element)";
        return false;
    }
    d.discClass = Attribute(text.substr(root, text.find('>', root) - root), "class");
    size_t pos = 0;
    while ((pos = text.find("<sequence-item", pos)) != std::string::npos) {
        const char after = pos + 14 < text.size() ? text[pos + 14] : '\0';
        const size_t end = text.find('>', pos);
        if (end == std::string::npos)
            break;
        if (after == ' ' || after == '\t' || after == '\r' || after == '\n' || after == '/') {
            const std::string tag = text.substr(pos, end - pos);
            size_t b = 0, e = 0;
            if (!AttributeRange(tag, "src", b, e)) {
                error = path + ": a sequence item names no file";
                return false;
            }
            d.sequences.push_back(DecodeReferences(tag.substr(b, e - b)));
            d.sourceRanges.push_back({pos + b, pos + e});
        }
        pos = end;
    }
    if (d.discClass != "vcd" && d.discClass != "svcd" && d.discClass != "hqvcd") {
        error = path + ": unknown disc class \"" + d.discClass + "\"";
        return false;
    }
    if (d.sequences.empty()) {
        error = path + ": the description lists no MPEG files";
        return false;
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RealFolder(const std::string& folder) {
    char buf[PATH_MAX];
    return realpath(folder.c_str(), buf) ? std::string(buf) : std::string();
}

std::string CurrentFolder() {
    char* cwd = getcwd(nullptr, 0);
    const std::string folder = cwd ? cwd : "";
    free(cwd);
    return folder;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The cue sheet names its image with the path vcdxbuild was given (the scratch name): point it
// at the final image, by its bare name when both files share a folder.
std::string RewriteCue(const std::string& cue, const std::string& binReference) {
    std::istringstream in(cue);
    std::string line, out;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, 5, "FILE ") == 0) {
            const size_t close = line.rfind('"');
            const std::string type =
                close != std::string::npos ? line.substr(close + 1) : " BINARY";
            line = "FILE \"" + binReference + "\"" + type;
        }
        out += line + "\n";
    }
    return out;
}

// Translates vcdxbuild's --gui lines into progress stages 3 and 4.
class ProgressTranslator {
public:
    ProgressTranslator(CToolLink& link, bool enabled, size_t sequences)
        : link_(link), enabled_(enabled), count_(sequences ? sequences : 1) {}

    // vcdxbuild's messages name the files by the aliases it was given: the user knows them
    // by their own names.
    // Aliases are "item<n>.mpg", n from 1 in the order of the calls.
    void Alias(const std::string& file) { aliases_.push_back(file); }

    void Line(const std::string& rawLine) {
        const std::string line =
            rawLine.compare(0, 9, "<progress") == 0 ? rawLine : Unalias(rawLine);
        if (line.compare(0, 9, "<progress") == 0) {
            const std::string op = Attribute(line, "operation");
            const double pos = atof(Attribute(line, "position").c_str());
            const double size = atof(Attribute(line, "size").c_str());
            const double part = size > 0 ? pos / size : 0;
            if (op == "scan") {
                const std::string id = Attribute(line, "id");
                if (id != scanId_) {
                    if (!scanId_.empty())
                        ++scanIndex_;
                    scanId_ = id;
                }
                Send(kStageScan, (scanIndex_ + part) * 100.0 / count_);
            } else if (op == "write") {
                Send(kStageWrite, part * 100.0);
            }
            return;
        }
        if (line.compare(0, 5, "<log ") != 0) {
            // libxml2's own complaints about the description come as plain lines.
            if (line.find("error") != std::string::npos)
                lastProblem_ = line;
            return;
        }
        const std::string level = Attribute(line, "level");
        const size_t open = line.find('>');
        const size_t close = line.rfind("</log>");
        const std::string text =
            open != std::string::npos && close != std::string::npos && close > open
                ? line.substr(open + 1, close - open - 1)
                : line;
        if (level == "error") {
            if (firstError_.empty())
                firstError_ = text;
            Error("vcdxbuild: " + text);
            return;
        }
        if (level == "warning")
            lastProblem_ = text;
        unsigned n = 0;
        if (sscanf(text.c_str(), "scanning mpeg sequence item #%u", &n) == 1) {
            scanIndex_ = n;
            scanId_.clear();
            Send(kStageScan, n * 100.0 / count_);
        } else if (sscanf(text.c_str(), "writing track %u", &n) == 1) {
            if (n == 1) {
                Send(kStageScan, 100, true);
                Send(kStageWrite, 0, true);
            } else {
                Send(kStageWrite, (n - 1) * 100.0 / (count_ + 1));
            }
        }
    }

    void Send(int stage, double value, bool force = false) {
        if (!enabled_)
            return;
        int v = static_cast<int>(value);
        if (v < 0)
            v = 0;
        if (v > 100)
            v = 100;  // the write position can run past the announced size
        // Never move backwards within a stage.
        if (stage == lastStage_ && v < lastValue_)
            v = lastValue_;
        if (stage < lastStage_)
            return;
        lastStage_ = stage;
        lastValue_ = v;
        link_.Progress(stage, v, force);
    }

    const std::string& FirstError() const { return firstError_; }
    // What explains a failure best: the first error, else the last warning or complaint.
    const std::string& Reason() const { return firstError_.empty() ? lastProblem_ : firstError_; }

private:
    // One pass, so that a file's own name is never taken for an alias.
    std::string Unalias(const std::string& line) const {
        std::string out;
        size_t i = 0;
        while (i < line.size()) {
            const size_t at = line.find("item", i);
            if (at == std::string::npos)
                break;
            size_t p = at + 4;
            size_t number = 0;
            while (p < line.size() && isdigit(static_cast<unsigned char>(line[p])) && p < at + 12)
                number = number * 10 + static_cast<size_t>(line[p++] - '0');
            if (p > at + 4 && line.compare(p, 4, ".mpg") == 0 && number >= 1 &&
                number <= aliases_.size()) {
                out.append(line, i, at - i);
                out += aliases_[number - 1];
                i = p + 4;
            } else {
                out.append(line, i, at + 4 - i);
                i = at + 4;
            }
        }
        out.append(line, i, std::string::npos);
        return out;
    }

    CToolLink& link_;
    bool enabled_;
    std::vector<std::string> aliases_;
    std::string lastProblem_;
    size_t count_;
    size_t scanIndex_ = 0;
    std::string scanId_;
    int lastStage_ = 0;
    int lastValue_ = -1;
    std::string firstError_;
};

bool ParseArguments(const std::vector<std::string>& a, Options& o, std::string& error) {
    const std::vector<ToolOption> options = {
        {"-sfm", &o.sfm}, {"-x", &o.xml}, {"-c", &o.cue}, {"-b", &o.bin}, {"-p", &o.progress},
    };
    if (!ParseToolArguments(a, options, error))
        return false;
    if (o.xml.empty() || o.cue.empty() || o.bin.empty()) {
        error = "usage: vcdimage [-sfm NAME] -x DESCRIPTION.xml -c IMAGE.cue -b IMAGE.bin [-p]";
        return false;
    }
    return true;
}

// The description read, and each of its sequences a readable MPEG stream of its disc class;
// false after the error.
bool CheckDescription(const Options& o, Description& d) {
    std::string error;
    if (!ReadDescription(o.xml, d, error)) {
        Error(error);
        return false;
    }
    const bool svcd = d.discClass != "vcd";
    for (const std::string& file : d.sequences) {
        const std::string problem = CheckVcdStream(file, svcd);
        if (!problem.empty()) {
            Error(problem);
            return false;
        }
    }
    return true;
}

// Where the image goes: the names of its two files and the real folders that hold them.
struct Targets {
    std::string binName, cueName;
    std::string binFolder, cueFolder;
};

// The CUE and BIN paths name files in folders that exist; false after the error (and the
// cause).
bool FindTargets(const Options& o, CToolLink& link, Targets& t) {
    t.binName = NameOf(o.bin);
    t.cueName = NameOf(o.cue);
    if (t.binName.empty() || t.cueName.empty()) {
        Error("the CUE and BIN paths must name files");
        return false;
    }
    // The cue sheet has no way to quote these in the image's name.
    if (t.binName.find_first_of("\"\r\n") != std::string::npos) {
        Error(o.bin + ": a BIN file name cannot hold a double quote or a line break");
        return false;
    }
    t.binFolder = RealFolder(FolderOf(o.bin));
    t.cueFolder = RealFolder(FolderOf(o.cue));
    if (t.binFolder.empty() || t.cueFolder.empty()) {
        Error("the folder of " + (t.binFolder.empty() ? o.bin : o.cue) + " does not exist");
        link.SetCause(ToolCause::FolderNotWritable);
        return false;
    }
    return true;
}

// The names vcdxbuild is given inside the work folder.
const char kWorkDescription[] = "videocd.xml";
const char kWorkBin[] = "image.bin";
const char kWorkCue[] = "image.cue";

// vcdxbuild reads the description's bytes as Latin-1 and opens the resulting UTF-8 text, so a
// raw non-ASCII path names another file; it also limits what it takes from a file name. It
// gets a copy of the description whose items are plain relative names in the work folder, each
// a link to the real file, and runs there: whatever bytes and length the folders have,
// vcdxbuild only ever sees ASCII. False after the error (and the cause).
bool PrepareWorkFolder(const Description& d, const std::string& folder,
                       ProgressTranslator& progress, CToolLink& link) {
    const std::string cwd = CurrentFolder();
    std::string copy;
    size_t copied = 0;
    for (size_t n = 0; n < d.sequences.size(); ++n) {
        const std::string& file = d.sequences[n];
        const std::string target =
            (!file.empty() && file[0] == '/') || cwd.empty() ? file : cwd + "/" + file;
        const std::string alias = "item" + std::to_string(n + 1) + ".mpg";
        if (symlink(target.c_str(), (folder + "/" + alias).c_str()) != 0) {
            const int err = errno;
            Error("cannot link " + file + " into the work folder " + folder);
            link.SetCause(CToolLink::WriteFailureCause(err));
            return false;
        }
        progress.Alias(file);
        copy.append(d.text, copied, d.sourceRanges[n].first - copied);
        copy += alias;
        copied = d.sourceRanges[n].second;
    }
    copy.append(d.text, copied, std::string::npos);
    if (!platform::WriteFileNoFollow(folder + "/" + kWorkDescription, copy, 0600)) {
        const int err = errno;
        Error("cannot write the description's copy into " + folder);
        link.SetCause(CToolLink::WriteFailureCause(err));
        return false;
    }
    return true;
}

// vcdxbuild's run in the work folder, followed and stopped on request: a ToolStatus.
int32_t RunVcdxbuild(const std::string& exe, const std::string& folder,
                     ProgressTranslator& progress, CToolLink& link) {
    const std::vector<std::string> args = {"--gui", std::string("--cue-file=") + kWorkCue,
                                           std::string("--bin-file=") + kWorkBin, kWorkDescription};
    // The lines followed below are vcdxbuild's untranslated ones.
    const std::vector<std::string> env = {"LC_ALL=C"};

    progress.Send(kStageScan, 0, true);
    const ChildRunResult r = RunChildFollowingOutput(
        exe, args, env, folder + "/vcdxbuild.log",
        [&](const std::string& line) { progress.Line(line); },
        [&]() { return link.AbortRequested(); }, 20, folder);
    if (r.outcome == ChildRunResult::NotStarted) {
        Error(r.error);
        return kStatusFailure;
    }
    if (r.outcome == ChildRunResult::Stopped) {
        Error("stopped");
        return kStatusStopped;
    }
    struct stat st;
    if (r.exitCode != 0 || !progress.FirstError().empty() ||
        stat((folder + "/" + kWorkBin).c_str(), &st) != 0 || st.st_size == 0 ||
        access((folder + "/" + kWorkCue).c_str(), R_OK) != 0) {
        Error("vcdxbuild failed (exit status " + std::to_string(r.exitCode) + ")" +
              (progress.Reason().empty() ? "" : ": " + progress.Reason()));
        return kStatusFailure;
    }
    return kStatusSuccess;
}

// The finished image moved under the user's names, its cue sheet pointing at the final image;
// false after the error (and the cause), with no BIN left under its final name.
bool PublishImage(const Options& o, const Targets& t, const std::string& folder, CToolLink& link) {
    const std::string workBin = folder + "/" + kWorkBin;
    const std::string binReference =
        t.binFolder == t.cueFolder ? t.binName : t.binFolder + "/" + t.binName;
    const std::string cueText = RewriteCue(ReadFile(folder + "/" + kWorkCue), binReference);
    const std::string finalCuePart = folder + "/final.cue";
    if (!platform::WriteFileNoFollow(finalCuePart, cueText, 0644) ||
        rename(workBin.c_str(), o.bin.c_str()) != 0) {
        const int err = errno;
        Error("cannot move the image to " + o.bin);
        link.SetCause(CToolLink::WriteFailureCause(err));
        return false;
    }
    if (rename(finalCuePart.c_str(), o.cue.c_str()) != 0 &&
        !platform::WriteFileNoFollow(o.cue, cueText, 0644)) {
        const int err = errno;
        Error("cannot write " + o.cue);
        link.SetCause(CToolLink::WriteFailureCause(err));
        unlink(o.bin.c_str());
        return false;
    }
    return true;
}

int32_t Run(const Options& o, CToolLink& link) {
    Description d;
    Targets t;
    if (!CheckDescription(o, d) || !FindTargets(o, link, t))
        return kStatusFailure;
    const std::string exe = FindOnPath("vcdxbuild");
    if (exe.empty()) {
        Error("vcdxbuild was not found on PATH (it comes with vcdimager)");
        return kStatusFailure;
    }
    // The image is built under scratch names beside the target and moved into place only
    // when it is complete, so a failed or stopped run leaves nothing under the final names.
    CScratchFolder scratch(t.binFolder, ".vcdimage-");
    if (!scratch.Ok()) {
        const int err = errno;
        Error("cannot create a work folder in " + t.binFolder);
        link.SetCause(CToolLink::WriteFailureCause(err));
        return kStatusFailure;
    }
    ProgressTranslator progress(link, o.progress, d.sequences.size());
    if (!PrepareWorkFolder(d, scratch.Path(), progress, link))
        return kStatusFailure;
    const int32_t status = RunVcdxbuild(exe, scratch.Path(), progress, link);
    if (status != kStatusSuccess)
        return status;
    if (!PublishImage(o, t, scratch.Path(), link))
        return kStatusFailure;
    progress.Send(kStageWrite, 100, true);
    return kStatusSuccess;
}

}  // namespace

int main(int argc, char** argv) {
    return RunDiscToolMain<Options>(argc, argv, "vcdimage", ParseArguments, Run);
}
