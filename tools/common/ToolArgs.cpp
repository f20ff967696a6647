/*
 * Matches each argument exactly against the option table and stores through the option's pointers
 * at once, so options handled before a failure keep their effect.
 */
#include "common/ToolArgs.h"

bool ParseToolArguments(const std::vector<std::string>& args,
                        const std::vector<ToolOption>& options, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& s = args[i];
        const ToolOption* option = nullptr;
        // There is no break: of two entries with the same name, the later wins.
        for (const ToolOption& o : options)
            if (s == o.name)
                option = &o;
        if (!option) {
            error = "unknown argument \"" + s + "\"";
            return false;
        }
        if (option->value) {
            // The next argument becomes the value even if it starts with a dash.
            if (i + 1 >= args.size()) {
                error = s + " needs a value";
                return false;
            }
            *option->value = args[++i];
        } else if (option->flag) {
            *option->flag = true;
        }
        if (option->then && !option->then(error))
            return false;
    }
    return true;
}
