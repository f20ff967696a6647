// venc's decode-script reader on a file of any bytes, and the round trip with the program's
// script writer: the source named by a written script is the path written into it.
#include "DecodeScriptReader.h"
#include "FuzzCommon.h"
#include "engine/ConverterEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzz::WriteScratch(data, size);
    std::string source, error;
    if (venc::ReadScriptSource(fuzz::ScratchFile(), &source, &error))
        FUZZ_CHECK(!source.empty());
    else
        FUZZ_CHECK(!error.empty());

    // The writer refuses line breaks in a path (the script has a fixed two lines); every
    // other non-empty path, zero bytes aside (no file name holds one), round-trips.
    if (!text.empty() && text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos) {
        const std::string script = CConverterEngine::DecoderScriptText(text);
        fuzz::WriteScratch(reinterpret_cast<const uint8_t*>(script.data()), script.size());
        source.clear();
        FUZZ_CHECK(venc::ReadScriptSource(fuzz::ScratchFile(), &source, &error));
        FUZZ_CHECK(source == text);
    }
    return 0;
}
