/*
 * Keeps the program's single shared records as function-local statics, each built on its first
 * call, and forms the "-sfm" argument.
 */
#include "app/ProgramValues.h"

#include "platform/CommandLine.h"

CProgramValues& ProgramValues() {
    static CProgramValues values;
    return values;
}

CAppSettings& Settings() {
    static CAppSettings settings;
    return settings;
}

CLangTable& Lang() {
    static CLangTable table;
    return table;
}

std::string SfmArgument() {
    // Read afresh at each call, so a renamed block shows in the next argument string.
    return SfmArgumentFor(ProgramValues().sharedMemoryName);
}

std::string SfmArgumentFor(const std::string& blockName) {
    return " -sfm " + platform::QuoteArgumentIfNeeded(blockName);
}
