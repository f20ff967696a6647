#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Windows language identifier derived from LC_ALL, LC_MESSAGES or LANG (first set wins):
// ru_RU -> 0x0419, zh_CN -> 0x0804, zh_TW -> 0x0404, ja_JP -> 0x0411, en_US -> 0x0409, ...
// Unknown or "C"/"POSIX" locales give 0x0409.
uint16_t SystemDefaultLangID();
uint16_t LangIDFromLocale(const std::string& locale);

// Monotonic milliseconds (the tick counter).
uint32_t TickCount();

// Operating system major version as the program sees it; this platform reports 6.
int SystemMajorVersion();

// Powers the machine off by running the given command line (split with SplitCommandLine,
// never a shell). Tests install a handler instead; with a handler set the command is not run.
void RequestShutdown(const std::string& commandLine);
void SetShutdownHandler(std::function<void(const std::string&)> handler);

}  // namespace platform
