// venc's option parser on the split of any argument string: never crashes; a refusal always
// says why.
#include "FuzzCommon.h"
#include "VencOptions.h"
#include "platform/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> argv = platform::SplitCommandLine(text);
    VencOptions options;
    std::string error;
    if (!ParseVencOptions(argv, options, &error))
        FUZZ_CHECK(!error.empty());
    return 0;
}
