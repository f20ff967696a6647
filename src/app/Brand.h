#pragma once
// The branding library (libbrandkit.so in the program folder, loaded at run time).
#include <string>

struct CBrand {
    std::string appName;   // brandkit_app_name
    std::string company;   // brandkit_company
    std::string fullName;  // brandkit_fullname
    std::string email;     // brandkit_email
    std::string appSite;   // brandkit_appsite
    std::string filter;    // brandkit_filter: "Description|*.avi;*.mp4;...|...||"
    bool loaded = false;
};

// Loads programFolder + "libbrandkit.so" once; empty texts when it is missing.
const CBrand& Brand();
// For tests: load from another folder (replaces the cached brand).
const CBrand& LoadBrandFrom(const std::string& folder);

// What Home opens: the brand's site, or, for a brand without one, the home page that ships in
// the program folder's Help/ as a file:// address (percent-encoded, so any folder name works).
std::string HomePageAddress();
