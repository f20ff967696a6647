/*
 * Turns locale names into numeric language identifiers through a fixed table, and supplies a
 * millisecond clock, a fixed system version and the shutdown request. A locale passes from the
 * environment through Normalise to Lookup, which is tried with ever broader names until one
 * matches or the default 0x0409 is returned. The shutdown handler is the only state that changes,
 * shared by its setter and RequestShutdown under one mutex.
 */
#include "platform/System.h"

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/CommandLine.h"

extern char** environ;

namespace platform {

namespace {

// One row of kLangs. Lookup compares the name whole and with case, so it needs an underscore and,
// where one matters, the modifier.
struct LangEntry {
    const char* name;  // "ll_CC" or "ll" (the language's default)
    uint16_t id;
};

// Language identifiers by locale name. Every identifier that chooses a subtitle character
// set is here, with the common languages of the desktop. A bare language code stands for the
// language's primary country.
const LangEntry kLangs[] = {
    // Arabic variants
    {"ar", 0x0401},
    {"ar_SA", 0x0401},
    {"ar_IQ", 0x0801},
    {"ar_EG", 0x0C01},
    {"ar_LY", 0x1001},
    {"ar_DZ", 0x1401},
    {"ar_MA", 0x1801},
    {"ar_TN", 0x1C01},
    {"ar_OM", 0x2001},
    {"ar_YE", 0x2401},
    {"ar_SY", 0x2801},
    {"ar_JO", 0x2C01},
    {"ar_LB", 0x3001},
    {"ar_KW", 0x3401},
    {"ar_AE", 0x3801},
    {"ar_BH", 0x3C01},
    {"ar_QA", 0x4001},
    // Baltic
    {"lv", 0x0426},
    {"lv_LV", 0x0426},
    {"lt", 0x0427},
    {"lt_LT", 0x0427},
    {"et", 0x0425},
    {"et_EE", 0x0425},
    // Central and eastern Europe
    {"bg", 0x0402},
    {"bg_BG", 0x0402},
    {"cs", 0x0405},
    {"cs_CZ", 0x0405},
    {"hu", 0x040E},
    {"hu_HU", 0x040E},
    {"pl", 0x0415},
    {"pl_PL", 0x0415},
    {"ro", 0x0418},
    {"ro_RO", 0x0418},
    {"sq", 0x041C},
    {"sq_AL", 0x041C},
    {"hr", 0x041A},
    {"hr_HR", 0x041A},
    {"sk", 0x041B},
    {"sk_SK", 0x041B},
    {"sl", 0x0424},
    {"sl_SI", 0x0424},
    {"sr", 0x0C1A},
    {"sr_RS", 0x0C1A},
    {"sr_ME", 0x0C1A},
    {"sr_RS@latin", 0x081A},
    {"sr_ME@latin", 0x081A},
    {"bs", 0x141A},
    {"bs_BA", 0x141A},
    {"uk", 0x0422},
    {"uk_UA", 0x0422},
    {"be", 0x0423},
    {"be_BY", 0x0423},
    {"ru", 0x0419},
    {"ru_RU", 0x0419},
    {"ru_UA", 0x0419},
    // Greek, Hebrew, Turkish, Thai
    {"el", 0x0408},
    {"el_GR", 0x0408},
    {"el_CY", 0x0408},
    {"he", 0x040D},
    {"he_IL", 0x040D},
    {"iw", 0x040D},
    {"iw_IL", 0x040D},
    {"tr", 0x041F},
    {"tr_TR", 0x041F},
    {"tr_CY", 0x041F},
    {"th", 0x041E},
    {"th_TH", 0x041E},
    // East Asia
    {"ja", 0x0411},
    {"ja_JP", 0x0411},
    {"ko", 0x0412},
    {"ko_KR", 0x0412},
    {"zh", 0x0804},
    {"zh_CN", 0x0804},
    {"zh_SG", 0x1004},
    {"zh_TW", 0x0404},
    {"zh_HK", 0x0C04},
    {"zh_MO", 0x1404},
    {"vi", 0x042A},
    {"vi_VN", 0x042A},
    // Western Europe and the Americas
    {"en", 0x0409},
    {"en_US", 0x0409},
    {"en_GB", 0x0809},
    {"en_AU", 0x0C09},
    {"en_CA", 0x1009},
    {"en_NZ", 0x1409},
    {"en_IE", 0x1809},
    {"en_ZA", 0x1C09},
    {"en_IN", 0x4009},
    {"de", 0x0407},
    {"de_DE", 0x0407},
    {"de_CH", 0x0807},
    {"de_AT", 0x0C07},
    {"de_LU", 0x1007},
    {"de_LI", 0x1407},
    {"fr", 0x040C},
    {"fr_FR", 0x040C},
    {"fr_BE", 0x080C},
    {"fr_CA", 0x0C0C},
    {"fr_CH", 0x100C},
    {"fr_LU", 0x140C},
    {"es", 0x0C0A},
    {"es_ES", 0x0C0A},
    {"es_MX", 0x080A},
    {"es_AR", 0x2C0A},
    {"es_CO", 0x240A},
    {"es_CL", 0x340A},
    {"es_US", 0x540A},
    {"it", 0x0410},
    {"it_IT", 0x0410},
    {"it_CH", 0x0810},
    {"pt", 0x0816},
    {"pt_PT", 0x0816},
    {"pt_BR", 0x0416},
    {"nl", 0x0413},
    {"nl_NL", 0x0413},
    {"nl_BE", 0x0813},
    {"da", 0x0406},
    {"da_DK", 0x0406},
    {"sv", 0x041D},
    {"sv_SE", 0x041D},
    {"sv_FI", 0x081D},
    {"nb", 0x0414},
    {"nb_NO", 0x0414},
    {"no", 0x0414},
    {"no_NO", 0x0414},
    {"nn", 0x0814},
    {"nn_NO", 0x0814},
    {"fi", 0x040B},
    {"fi_FI", 0x040B},
    {"is", 0x040F},
    {"is_IS", 0x040F},
    {"ca", 0x0403},
    {"ca_ES", 0x0403},
    {"eu", 0x042D},
    {"eu_ES", 0x042D},
    {"gl", 0x0456},
    {"gl_ES", 0x0456},
    // more of Asia
    {"fa", 0x0429},
    {"fa_IR", 0x0429},
    {"ur", 0x0420},
    {"ur_PK", 0x0420},
    {"hi", 0x0439},
    {"hi_IN", 0x0439},
    {"id", 0x0421},
    {"id_ID", 0x0421},
    {"ms", 0x043E},
    {"ms_MY", 0x043E},
};

// "ru_RU.UTF-8" -> "ru_RU", keeping an "@latin"-style modifier where it changes the script.
std::string Normalise(const std::string& locale, std::string* modifier) {
    std::string name = locale;
    std::string mod;
    // The modifier is cut off first because it follows the charset: "sr_RS.UTF-8@latin" gives
    // "@latin" and then "sr_RS", whereas cutting at the dot first would lose both.
    size_t at = name.find('@');
    if (at != std::string::npos) {
        mod = name.substr(at);
        name.erase(at);
    }
    size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    if (modifier)
        *modifier = mod;
    return name;
}

// Scans for an exact match; null tells the caller to go on to a broader name.
const LangEntry* Lookup(const std::string& name) {
    for (const LangEntry& e : kLangs)
        if (name == e.name)
            return &e;
    return nullptr;
}

std::mutex g_shutdownMutex;
std::function<void(const std::string&)> g_shutdownHandler;

}  // namespace

// Tries the name with its modifier, then language and country, then the language alone. So
// "de_DE@euro", which has no row, still ends at "de_DE", 0x0407, and "es_PE" ends at "es", 0x0C0A.
uint16_t LangIDFromLocale(const std::string& locale) {
    std::string mod;
    std::string name = Normalise(locale, &mod);
    if (name.empty() || name == "C" || name == "POSIX")
        return 0x0409;
    if (!mod.empty())
        if (const LangEntry* e = Lookup(name + mod))
            return e->id;
    // "ll-CC" as some desktops spell it
    for (char& c : name)
        if (c == '-')
            c = '_';
    if (const LangEntry* e = Lookup(name))
        return e->id;
    size_t us = name.find('_');
    if (us != std::string::npos)
        if (const LangEntry* e = Lookup(name.substr(0, us)))
            return e->id;
    return 0x0409;
}

uint16_t SystemDefaultLangID() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = getenv(var);
        // An empty variable counts as unset. The first one with text decides even when its locale
        // is unknown: LC_ALL=C gives 0x0409 and LANG is not consulted.
        if (v && *v)
            return LangIDFromLocale(v);
    }
    return 0x0409;
}

uint32_t TickCount() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The sum is made in 64 bits and then cut to 32, so the count wraps to 0 about every 49.7
    // days; unsigned subtraction of two readings still gives the right interval across one wrap. 5
    // s and 250000000 ns give 5250.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

int SystemMajorVersion() {
    return 6;
}

// Blocks until the handler returns or the started command ends. The caller is not told when the
// command line splits to nothing, the command cannot be started or it exits with an error.
void RequestShutdown(const std::string& commandLine) {
    std::function<void(const std::string&)> handler;
    {
        // Only the copy is made under the lock; a handler that called SetShutdownHandler while it
        // was held would deadlock on this mutex.
        std::lock_guard<std::mutex> lock(g_shutdownMutex);
        handler = g_shutdownHandler;
    }
    if (handler) {
        handler(commandLine);
        return;
    }
    std::vector<std::string> args = SplitCommandLine(commandLine);
    if (args.empty())
        return;
    // These pointers lead into the strings of args, which must stay alive and unchanged until the
    // spawn call returns.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    // The command is looked up in PATH like a typed command, but run without a shell.
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // Reaps the child, which would otherwise stay a zombie while this process runs.
        waitpid(pid, &status, 0);
    }
}

// An empty function removes the handler, and later requests run the command again.
void SetShutdownHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard<std::mutex> lock(g_shutdownMutex);
    g_shutdownHandler = std::move(handler);
}

}  // namespace platform
