// The shipped language files answer every key the program asks for, and every option label
// of the shipped profiles that is looked up in "MainDialog".
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <regex>

#include "TestFolder.h"
#include "app/LangTable.h"
#include "profiles/ProfileDatabase.h"

namespace {

struct Key {
    std::string section, key;
};

// fixtures/language-keys.txt: "Section: "key", "key", ..." per line.
std::vector<Key> ListedKeys() {
    // A fixture that cannot be opened gives an empty list and no error here; the size check in
    // AnswersEveryKey catches that.
    std::vector<Key> keys;
    std::ifstream in(std::string(VC_TEST_SOURCE_DIR) + "tests/app/fixtures/language-keys.txt");
    std::string line;
    const std::regex quoted("\"([^\"]*)\"");
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // Split at the first colon only, so a colon inside a quoted key stays in the rest.
        const std::string section = line.substr(0, line.find(':'));
        const std::string rest = line.substr(line.find(':') + 1);
        // The iterator refers to both the regex and the string, so they are named variables that
        // outlive the loop. Group 1 is the key without its quotes.
        for (std::sregex_iterator it(rest.begin(), rest.end(), quoted), end; it != end; ++it)
            keys.push_back({section, (*it)[1]});
    }
    return keys;
}

// The labels of the shipped profiles that the format selectors show through "MainDialog".
std::vector<std::string> ProfileLabels() {
    TestFolder run;
    CProfileTable table;
    std::vector<std::string> names;
    std::string error;
    // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failed
    // load the loop simply runs over whatever the table holds.
    EXPECT_TRUE(LoadProfileDatabase(VC_TEST_PROGRAM_DIR, run.Path(), table, names, &error))
        << error;
    std::vector<std::string> labels;
    for (const auto& p : table.profiles) {
        for (int i = 0; i < p.video_quality.Count(); ++i)
            labels.push_back(p.video_quality.At(i));
        for (int i = 0; i < p.audio_quality.Count(); ++i)
            labels.push_back(p.audio_quality.At(i));
    }
    return labels;
}

bool ValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is
        // 14, so three. A continuation byte in this place, such as 0xA4, matches no case and gives
        // 0.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Also refuses a character cut off by the end of the text, before the loop below would
        // read past it.
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// The parameter is the language file's name without folder and extension.
class ShippedLanguageTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedLanguageTest, AnswersEveryKey) {
    const std::string path = std::string(VC_TEST_PROGRAM_DIR) + "Languages/" + GetParam() + ".ini";
    CLangTable table;
    ASSERT_TRUE(table.Load(path));
    EXPECT_TRUE(ValidUtf8(TestFolder::Read(path)));

    const auto keys = ListedKeys();
    ASSERT_GT(keys.size(), 150u);  // the fixture was read
    for (const auto& k : keys)
        EXPECT_FALSE(table.Lookup(k.section, k.key).empty()) << "[" << k.section << "] " << k.key;
    for (const char* special : {"Original", "Custom", "Auto", "Same as original"})
        EXPECT_FALSE(table.Lookup("MainDialog", special).empty()) << special;
    for (const auto& label : ProfileLabels())
        EXPECT_FALSE(table.Lookup("MainDialog", label).empty()) << "profile label " << label;
}

// Keys are compared without regard to case: two that differ only in case would answer with
// one text for both (the folder chooser's caption once showed its prompt).
TEST_P(ShippedLanguageTest, NoTwoKeysOfASectionDifferOnlyInCase) {
    const std::string path = std::string(VC_TEST_PROGRAM_DIR) + "Languages/" + GetParam() + ".ini";
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << path;
    std::string line, section;
    std::map<std::string, std::string> seen;  // lower-case key -> the line that had it first
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            section = line;
            seen.clear();
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.pop_back();
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto [it, fresh] = seen.emplace(key, line);
        EXPECT_TRUE(fresh) << section << " line " << n << ": \"" << line << "\" repeats \""
                           << it->second << "\"";
    }
}

// A further language is checked only once its name is added here.
INSTANTIATE_TEST_SUITE_P(Languages, ShippedLanguageTest, ::testing::Values("English", "German"));

}  // namespace
