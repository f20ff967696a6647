#pragma once
// The Video CD description file (vcd.xml) in vcdimager's "videocd" XML format: disc class and
// version, album information, the primary volume descriptor and one sequence item per MPEG
// file, played in order. No playback control, no segment items.
#include <string>
#include <vector>

// The identifiers the format's document type definition declares (vcdxbuild --dump-dtd).
constexpr const char* kVideoCdPublicId = "-//GNU//DTD VideoCD//EN";
constexpr const char* kVideoCdSystemId = "http://www.gnu.org/software/vcdimager/videocd.dtd";
constexpr const char* kVideoCdNamespace = "http://www.gnu.org/software/vcdimager/1.0/";

class CVcdXmlWriter {
public:
    // 1 vcd 1.0, 2 vcd 1.1, 3 vcd 2.0, 4 svcd 1.0, 5 hqvcd 1.0; anything else makes Write fail.
    int discType = 3;
    // Full paths of the MPEG files, one sequence item each, in play order.
    std::vector<std::string> mpegFiles;
    // The volume identifier: a fixed 128-byte field, so at most 127 bytes (SetVolumeId cuts).
    char volumeId[128] = "no_volume";

    // Bounded copy into volumeId; a longer label is cut at 127 bytes, never in the middle of
    // a UTF-8 character.
    void SetVolumeId(const std::string& label);

    // Writes the description to path (replacing an existing file). appName and company fill
    // the application and publisher identifiers (the brand's product and company names).
    // 0 on success; -1 for an invalid discType, an empty path, or a file that cannot be
    // created or completely written.
    int Write(const std::string& path, const std::string& appName,
              const std::string& company) const;

    // The whole text as Write writes it; empty for an invalid discType.
    std::string BuildText(const std::string& appName, const std::string& company) const;

    // Escaping of a src path: "&", "<", ">", the quotation mark and every character beyond
    // ASCII (a well-formed UTF-8 sequence) become "&#" + the code point in decimal, at least
    // three digits, + ";" ("&#038;", "&#233;", "&#1042;"), so the file is plain ASCII. Bytes
    // that are not UTF-8 are copied unchanged (no character reference can stand for them).
    static std::string EscapePath(const std::string& path);

private:
    static std::string MakeLine(int indent, const std::string& text);
    std::string InfoSection(int indent) const;
    std::string PvdSection(int indent, const std::string& appName,
                           const std::string& company) const;
    std::string SequenceSection(int indent) const;
};
