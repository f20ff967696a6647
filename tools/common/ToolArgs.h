#pragma once
// The command line of the disc tools: options of a dash and a letter or word, each a flag or
// followed by one value, in any order; anything else is an error that names the argument.
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct ToolOption {
    using Then = std::function<bool(std::string& error)>;
    // An option with one value, stored at into; after, if given, runs once it is stored (to
    // check it, or to file it away) and ends the parse with error set when it returns false.
    ToolOption(const char* option, std::string* into, Then after = {})
        : name(option), value(into), then(std::move(after)) {}
    // A flag: sets *set.
    ToolOption(const char* option, bool* set) : name(option), flag(set) {}

    const char* name;  // "-sfm"
    std::string* value = nullptr;
    bool* flag = nullptr;
    Then then;
};

// Goes through the arguments once. False with error set at the first unknown argument, an
// option without its value, or a refusal of an option's after.
bool ParseToolArguments(const std::vector<std::string>& args,
                        const std::vector<ToolOption>& options, std::string& error);
