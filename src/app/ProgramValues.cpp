/*
 * Each accessor owns one static object, built at its first call, so static initialisers elsewhere
 * can use it too.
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
    return " -sfm " + platform::QuoteArgumentIfNeeded(ProgramValues().sharedMemoryName);
}
