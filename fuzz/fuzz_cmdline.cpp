// The argument string: splitting never fails on any bytes, and two quoted arguments of any
// bytes read back as exactly those two arguments.
#include "FuzzCommon.h"
#include "platform/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)platform::SplitCommandLine(text);

    // Cut the input in two at its first zero byte (or in the middle when there is none).
    size_t cut = text.find('\0');
    if (cut == std::string::npos)
        cut = text.size() / 2;
    const std::string a = text.substr(0, cut);
    const std::string b = cut < text.size() ? text.substr(cut + 1) : std::string();
    const std::vector<std::string> args =
        platform::SplitCommandLine(platform::QuoteArgument(a) + " " + platform::QuoteArgument(b));
    FUZZ_CHECK(args.size() == 2);
    FUZZ_CHECK(args[0] == a);
    FUZZ_CHECK(args[1] == b);

    // A quoted argument inside a template's other arguments stays one argument.
    const std::vector<std::string> mixed = platform::SplitCommandLine(
        "-i " + platform::QuoteArgument(a) + " -o " + platform::QuoteArgument(b) + " -sfm x");
    FUZZ_CHECK(mixed.size() == 6 && mixed[1] == a && mixed[3] == b && mixed[5] == "x");
    return 0;
}
