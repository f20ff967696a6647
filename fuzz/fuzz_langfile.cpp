// The language file reader, on a file of the fuzzer's bytes: never crashes, and every section
// it reports can be looked up.
#include "FuzzCommon.h"
#include "app/LangTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteScratch(data, size);
    CLangTable table;
    FUZZ_CHECK(table.Load(fuzz::ScratchFile()));
    for (const std::string& s : table.SectionNames()) {
        (void)table.Lookup(s, "Dialog Title");
        (void)table.Lookup(s, "");
    }
    (void)table.Lookup("MainDialog", "OK");
    table.SetEntry("General", "OK", "fuzz", true);
    FUZZ_CHECK(table.Lookup("General", "OK") == "fuzz");
    return 0;
}
