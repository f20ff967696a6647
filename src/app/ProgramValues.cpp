#include "app/ProgramValues.h"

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
