/*
 * Finds or builds a locale with a decimal comma and lets tests switch to it or hand it to child
 * programs. All functions draw on one State, built at the first call and kept until exit, so the
 * search and any localedef run happen once. An empty name in it marks failure.
 */
#include "CommaLocale.h"

#include <sys/stat.h>
#include <unistd.h>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "TestFiles.h"

namespace testlocale {
namespace {

constexpr const char kName[] = "de_DE.UTF-8";

// True when setlocale accepts the name and the locale really writes a decimal comma.
bool Usable() {
    // Copied into a string because a later setlocale call may overwrite the text this pointer
    // refers to.
    const char* current = std::setlocale(LC_ALL, nullptr);
    const std::string previous = current ? current : "C";
    bool ok = false;
    if (std::setlocale(LC_ALL, kName)) {
        const lconv* conv = std::localeconv();
        ok = conv && std::strcmp(conv->decimal_point, ",") == 0;
    }
    std::setlocale(LC_ALL, previous.c_str());
    return ok;
}

struct State {
    std::string name;
    std::string why;
    std::string folder;  // generated locale's folder (LOCPATH), removed at exit

    State() {
        if (Usable()) {
            name = kName;
            return;
        }
        char pattern[] = "/tmp/vc-test-locale-XXXXXX";
        if (!mkdtemp(pattern)) {
            why = "cannot make a temporary folder";
            return;
        }
        folder = pattern;
        // The output name contains a slash, so localedef writes the locale to that path, where a
        // LOCPATH search for the name finds it.
        const std::string command = "localedef -i de_DE -f UTF-8 " +
                                    ShellQuote(folder + "/" + kName) + " >" +
                                    ShellQuote(folder + "/localedef.log") + " 2>&1";
        const int status = Shell(command);
        // localedef answers 1 for mere warnings; what counts is whether the result loads.
        setenv("LOCPATH", folder.c_str(), 1);
        // This second try can succeed only now that LOCPATH is set; on success the variable stays
        // set for later setlocale calls and child programs.
        if (Usable()) {
            name = kName;
            return;
        }
        why = "de_DE.UTF-8 is not installed and localedef failed (status " +
              std::to_string(status) + "): " + ReadWholeFile(folder + "/localedef.log") +
              " (install the locales package)";
        unsetenv("LOCPATH");
    }
    ~State() {
        // Also runs after a failed localedef, since folder is filled in before the command starts.
        if (!folder.empty())
            Shell("rm -rf " + ShellQuote(folder));
    }
};

State& Get() {
    static State state;
    return state;
}

}  // namespace

const std::string& CommaDecimalName() {
    return Get().name;
}
const std::string& Why() {
    return Get().why;
}

std::vector<std::string> CommaDecimalEnvironment() {
    const State& s = Get();
    std::vector<std::string> env = {"LANG=" + s.name, "LC_ALL=" + s.name};
    if (!s.folder.empty() && !s.name.empty())
        env.push_back("LOCPATH=" + s.folder);
    return env;
}

ScopedCommaDecimal::ScopedCommaDecimal() {
    if (CommaDecimalName().empty())
        return;
    // The old name has to be saved before the switch, as the destructor restores from it when ok_
    // is true.
    const char* current = std::setlocale(LC_ALL, nullptr);
    previous_ = current ? current : "C";
    ok_ = std::setlocale(LC_ALL, CommaDecimalName().c_str()) != nullptr;
}

ScopedCommaDecimal::~ScopedCommaDecimal() {
    if (ok_)
        std::setlocale(LC_ALL, previous_.c_str());
}

}  // namespace testlocale
