#pragma once
// A comma-decimal locale (de_DE.UTF-8) for tests that check what users of most of Europe get.
// The system's own when it has one; otherwise generated once per test program with localedef
// into a private temporary folder, which LOCPATH then names for this process and every program
// it starts (the C library reads LOCPATH at each setlocale call). Removed when the program ends.
#include <string>
#include <vector>

namespace testlocale {

// The locale's name ("de_DE.UTF-8"), or empty when it can be neither found nor made; then
// Why() says what failed (for the skip message).
const std::string& CommaDecimalName();
const std::string& Why();

// Environment entries that start a program under that locale: LANG, LC_ALL and, for a
// generated one, LOCPATH.
std::vector<std::string> CommaDecimalEnvironment();

// Switches this process' C locale (every category) to the comma-decimal one for its lifetime
// and restores the previous one after. Ok() is false (and nothing changed) when there is none.
class ScopedCommaDecimal {
public:
    ScopedCommaDecimal();
    ~ScopedCommaDecimal();
    ScopedCommaDecimal(const ScopedCommaDecimal&) = delete;
    ScopedCommaDecimal& operator=(const ScopedCommaDecimal&) = delete;
    bool Ok() const { return ok_; }

private:
    std::string previous_;
    bool ok_ = false;
};

}  // namespace testlocale

// Skips the running test with the reason when no comma-decimal locale can be had.
#define SKIP_WITHOUT_COMMA_LOCALE()                                           \
    do {                                                                      \
        if (testlocale::CommaDecimalName().empty())                           \
            GTEST_SKIP() << "no comma-decimal locale: " << testlocale::Why(); \
    } while (0)
