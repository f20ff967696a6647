#pragma once
// The profile's argument template a choice picks: the command builder fills it, the size
// estimate reads what it asks for.
#include "app/AppSettings.h"
#include "profiles/Profile.h"

namespace command_builder {

// AVI profiles pick theirs by video codec, disc ones by TV system; the others have one.
inline const char* TemplateOf(const CProfile& profile, const CProfileChoice& choice) {
    if (profile.IsAvi())
        return choice.video_codec == 0 ? profile.command1 : profile.command2;
    if (profile.IsDisc())
        return choice.video_tvtype == 0 ? profile.command1 : profile.command2;
    return profile.command1;
}

}  // namespace command_builder
