/*
 * Answers the profile kind tests by substring search; null never matches.
 */
#include "profiles/Profile.h"

#include <cstring>

bool CProfile::Has(const char* part) const {
    return part && std::strstr(profile_shortname, part) != nullptr;
}
