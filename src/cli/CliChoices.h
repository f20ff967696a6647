#pragma once
// The profile and its choices as the command line gives them: a profile by index or name, the
// choice options applied to the profile's lists, --list-options and the profiles' JSON lines.
#include <initializer_list>
#include <string>

#include "app/AppSettings.h"
#include "cli/CliOptions.h"
#include "profiles/Profile.h"

namespace cli_choices {

// The profile's index by index, name as the format box shows it or short name; -1: none.
int FindProfile(const std::string& wanted);
// A profile's JSON line, as --list-profiles (with its index first) and --list-options (without
// one, index < 0) print it.
std::string ProfileJsonLine(const CProfile& p, int index);
// --list-options: the profile's lists with the chosen entries, as lines or JSON events.
void ListOptions(const CProfile& p, const CProfileChoice& c, bool json);
// The choice options applied to the profile's choice; false (with a message) when a list has
// no such entry.
bool ApplyChoices(const CCliOptions& o, const CProfile& p, CProfileChoice& c);
// --decode-engine and --cpu: their lists are the Settings dialog's (its keys); false (with a
// message) when no entry is named so.
bool ApplySettingChoice(const char* option, const CCliChoice& value,
                        std::initializer_list<const char*> keys, int& target);

}  // namespace cli_choices
