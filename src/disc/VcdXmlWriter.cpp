/*
 * Turns a disc type, a volume label and a list of MPEG paths into the XML text that vcdxbuild
 * reads, and stores it on disk. A caller sets the public fields first; Write then checks the type,
 * has BuildText join the info, volume descriptor and sequence sections in that order, and writes
 * the result in one pass. The sections are const and read the same fields, so the text depends
 * only on the fields and the two names passed in.
 */
#include "disc/VcdXmlWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "platform/Utf8.h"

namespace {

struct DiscClass {
    const char* name;
    const char* version;
};

// Indexed by discType - 1.
constexpr DiscClass kDiscClasses[] = {
    {"vcd", "1.0"}, {"vcd", "1.1"}, {"vcd", "2.0"}, {"svcd", "1.0"}, {"hqvcd", "1.0"},
};

// vcdxbuild reads a description's bytes as Latin-1, so any character beyond ASCII written as
// itself reaches it as other characters and names another file; a character reference
// reaches it as that character. The ampersand and the markup characters could end the
// attribute or open markup.
bool IsEscapedCodePoint(unsigned cp) {
    // The apostrophe needs no escape because SequenceSection puts src in double quotes.
    return cp == '&' || cp == '<' || cp == '>' || cp == '"' || cp >= 0x80;
}

// Replaces the first "%s" only, and fmt must contain one because the position is used unchecked. A
// percent sign inside the value stays plain text.
std::string Format(const char* fmt, const std::string& a) {
    std::string out;
    const size_t pos = std::string(fmt).find("%s");
    out = std::string(fmt, pos) + a + std::string(fmt + pos + 2);
    return out;
}

}  // namespace

void CVcdXmlWriter::SetVolumeId(const std::string& label) {
    size_t n = std::min(label.size(), sizeof(volumeId) - 1);
    // Do not cut a multi-byte character in two.
    while (n > 0 && n < label.size() && (static_cast<unsigned char>(label[n]) & 0xC0) == 0x80) {
        // With a two-byte character at bytes 126 and 127, n starts at 127, finds a continuation
        // byte there and drops to 126, so the whole character is left out.
        --n;
    }
    memcpy(volumeId, label.data(), n);
    // n is at most 127, so at least one zero ends the string, and nothing of a longer earlier
    // label remains.
    memset(volumeId + n, 0, sizeof(volumeId) - n);
}

std::string CVcdXmlWriter::EscapePath(const std::string& path) {
    std::string out;
    out.reserve(path.size() + 16);
    size_t i = 0;
    while (i < path.size()) {
        unsigned cp = 0;
        const size_t len = platform::DecodeUtf8(path, i, cp);
        if (len == 0) {
            // A length of 0 means no character could be decoded here; moving on by a single byte
            // lets decoding resume at the next one.
            out.push_back(path[i]);
            ++i;
            continue;
        }
        if (IsEscapedCodePoint(cp)) {
            // Even the largest 32-bit value needs only 13 characters and the terminator.
            char ref[16];
            snprintf(ref, sizeof(ref), "&#%03u;", cp);
            out += ref;
        } else {
            out.append(path, i, len);
        }
        i += len;
    }
    return out;
}

std::string CVcdXmlWriter::MakeLine(int indent, const std::string& text) {
    // A negative indent counts as 0; cast to size_t it would become an enormous length.
    return std::string(static_cast<size_t>(std::max(indent, 0)), ' ') + text + "\r\n";
}

// The indent is the parent element's: the section's tags sit 2 deeper and its children 4.
std::string CVcdXmlWriter::InfoSection(int indent) const {
    const std::string count = std::to_string(mpegFiles.size());
    std::string s;
    s += MakeLine(indent + 2, "<info>");
    s += MakeLine(indent + 4, "<album-id/>");
    s += MakeLine(indent + 4, "<volume-count>" + count + "</volume-count>");
    s += MakeLine(indent + 4, "<volume-number>" + count + "</volume-number>");
    s += MakeLine(indent + 4, "<restriction>0</restriction>");
    s += MakeLine(indent + 2, "</info>");
    return s;
}

std::string CVcdXmlWriter::PvdSection(int indent, const std::string& appName,
                                      const std::string& company) const {
    std::string s;
    s += MakeLine(indent + 2, "<pvd>");
    s += MakeLine(indent + 4, Format("<volume-id>%s</volume-id>", volumeId));
    s += MakeLine(indent + 4, "<system-id>CD-RTOS CD-BRIDGE</system-id>");
    s += MakeLine(indent + 4, Format("<application-id>%s</application-id>", appName));
    s += MakeLine(indent + 4, "<preparer-id/>");
    s += MakeLine(indent + 4, Format("<publisher-id>%s</publisher-id>", company));
    s += MakeLine(indent + 2, "</pvd>");
    return s;
}

std::string CVcdXmlWriter::SequenceSection(int indent) const {
    std::string s;
    s += MakeLine(indent + 2, "<sequence-items>");
    for (size_t n = 0; n < mpegFiles.size(); ++n) {
        s += MakeLine(indent + 4, "<sequence-item src=\"" + EscapePath(mpegFiles[n]) +
                                      "\" id=\"seq_" + std::to_string(n) + "_movie\"/>");
    }
    s += MakeLine(indent + 2, "</sequence-items>");
    return s;
}

std::string CVcdXmlWriter::BuildText(const std::string& appName, const std::string& company) const {
    if (discType < 1 || discType > 5)
        return std::string();
    // Type 3 reads index 2, vcd 2.0. The range check above must match the table's length, as must
    // the one in Write.
    const DiscClass& dc = kDiscClasses[discType - 1];
    std::string s;
    s += MakeLine(0, "<?xml version=\"1.0\"?>");
    s += MakeLine(0, std::string("<!DOCTYPE videocd PUBLIC \"") + kVideoCdPublicId + "\" \"" +
                         kVideoCdSystemId + "\">");
    s += MakeLine(0, std::string("<videocd xmlns=\"") + kVideoCdNamespace + "\" class=\"" +
                         dc.name + "\" version=\"" + dc.version + "\">");
    s += InfoSection(0);
    s += PvdSection(0, appName, company);
    s += SequenceSection(0);
    s += MakeLine(0, "</videocd>");
    return s;
}

int CVcdXmlWriter::Write(const std::string& path, const std::string& appName,
                         const std::string& company) const {
    if (discType < 1 || discType > 5)
        return -1;
    const std::string text = BuildText(appName, company);
    if (path.empty())
        return -1;
    // Replaces an existing file but never writes through a symbolic link planted at the
    // path (the description lives in a fixed-name place of the runtime folder).
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    // O_NOFOLLOW makes open fail when the last path component is a symbolic link, so that case
    // ends here with nothing written.
    if (fd < 0)
        return -1;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A short file (a full disk) is not a description: report it as not written.
            close(fd);
            unlink(path.c_str());
            return -1;
        }
        // write may take only part of the text; the next pass continues from this offset.
        done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result decides success too.
    return close(fd) == 0 ? 0 : -1;
}
