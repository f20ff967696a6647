// The profile database: descrambling is its own inverse, and the profile reader takes any
// unscrambled bytes into at most 64 profiles whose fixed fields stay terminated.
#include <cstring>

#include "FuzzCommon.h"
#include "profiles/ProfileDatabase.h"

namespace {
template <size_t N>
bool Terminated(const char (&field)[N]) {
    return std::memchr(field, 0, N) != nullptr;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string plain = DescrambleBytes(bytes, kProfileKey);
    FUZZ_CHECK(plain.size() == bytes.size());
    FUZZ_CHECK(DescrambleBytes(plain, kProfileKey) == bytes);

    // The fuzzer's bytes are taken as the unscrambled database, so that its mutations reach
    // the reader as text.
    fuzz::WriteScratch(data, size);
    CProfileTable table;
    std::vector<std::string> names;
    ReadProfiles(fuzz::ScratchFile(), table, names);
    FUZZ_CHECK(table.Count() <= 64);
    FUZZ_CHECK(names.size() == static_cast<size_t>(table.Count()));
    for (const CProfile& p : table.profiles) {
        FUZZ_CHECK(Terminated(p.sectionName));
        FUZZ_CHECK(Terminated(p.profile_shortname));
        FUZZ_CHECK(Terminated(p.file_extname));
        FUZZ_CHECK(Terminated(p.command1));
        FUZZ_CHECK(Terminated(p.command2));
        FUZZ_CHECK(Terminated(p.joincmd));
    }
    bool found = false;
    for (const std::string& item : SplitBracedList(bytes, 32, &found))
        FUZZ_CHECK(item.size() <= 31);
    return 0;
}
