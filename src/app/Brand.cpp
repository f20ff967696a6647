/*
 * Reads the branding texts from a shared library and keeps them in one process-wide record.
 * Brand() fills it on first use through LoadBrandFrom(), which overwrites it in place, so
 * references handed out earlier then show the new texts. HomePageAddress() falls back to a local
 * page when the brand names no site.
 */
#include "app/Brand.h"

#include <dlfcn.h>

#include "app/Utilities.h"

namespace {

CBrand& Cached() {
    static CBrand brand;
    return brand;
}

bool& CacheFilled() {
    static bool filled = false;
    return filled;
}

// Gives an empty text both for a missing symbol and for a function that returns null.
std::string Call(void* lib, const char* symbol) {
    using Fn = const char* (*)();
    auto fn = reinterpret_cast<Fn>(::dlsym(lib, symbol));
    if (!fn)
        return std::string();
    const char* text = fn();
    return text ? std::string(text) : std::string();
}

}  // namespace

const CBrand& LoadBrandFrom(const std::string& folder) {
    CBrand brand;
    const std::string path = folder + "libbrandkit.so";
    // The texts are copied out, so the library need not stay loaded.
    if (void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        brand.appName = Call(lib, "brandkit_app_name");
        brand.company = Call(lib, "brandkit_company");
        brand.fullName = Call(lib, "brandkit_fullname");
        brand.email = Call(lib, "brandkit_email");
        brand.appSite = Call(lib, "brandkit_appsite");
        brand.filter = Call(lib, "brandkit_filter");
        brand.loaded = true;
        ::dlclose(lib);
    }
    Cached() = brand;
    // Set even when the library did not open, so Brand() does not try again at each call.
    CacheFilled() = true;
    return Cached();
}

const CBrand& Brand() {
    if (!CacheFilled())
        LoadBrandFrom(ProgramFolder());
    return Cached();
}

std::string HomePageAddress() {
    if (!Brand().appSite.empty())
        return Brand().appSite;
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : ProgramFolder() + "Help/Home/Home.htm") {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' ||
                           c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // c is unsigned, so both indexes stay within 0..15: a blank (0x20) gives %20, the byte
            // 0xC3 gives %C3.
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}
