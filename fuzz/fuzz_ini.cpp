// The INI reader: any bytes parse; a written document parses to the same sections and writes
// the same text again; an entry set on a parsed document reads back, and setting it leaves
// every other section's value as found.
#include "FuzzCommon.h"
#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    platform::IniDocument doc;
    doc.Parse(text);
    const std::string again = doc.Text();

    // Parsing the written text gives the same sections, and writing it again changes nothing.
    // (The first write may differ from the input: a file of mixed line ends is written with
    // the line end of its first line.)
    platform::IniDocument second;
    second.Parse(again);
    const std::vector<std::string> names = doc.SectionNames();
    FUZZ_CHECK(second.SectionNames() == names);
    platform::IniDocument third;
    third.Parse(second.Text());
    FUZZ_CHECK(third.Text() == second.Text());

    // One write: the key reads back and the other sections keep their first value of "key".
    const std::string section = names.empty() ? "main" : names.front();
    if (doc.Set(section, "FuzzKey", "v a l")) {
        const std::string* v = doc.Find(section, "FuzzKey");
        FUZZ_CHECK(v && *v == "v a l");
        platform::IniDocument reread;
        reread.Parse(doc.Text());
        const std::string* r = reread.Find(section, "FuzzKey");
        FUZZ_CHECK(r && *r == "v a l");
        for (const std::string& s : names) {
            const std::string* before = second.Find(s, "key");
            const std::string* after = reread.Find(s, "key");
            FUZZ_CHECK((before == nullptr) == (after == nullptr));
            if (before)
                FUZZ_CHECK(*before == *after);
        }
    }
    (void)platform::LeadingInt(text);
    return 0;
}
