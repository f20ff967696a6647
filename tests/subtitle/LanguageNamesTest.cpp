/*
 * Checks the language table from two sides: what LanguageName answers for good, odd and unknown
 * codes, and whether the table's rows keep the form and order expected of them.
 */
#include "media/LanguageNames.h"

#include <gtest/gtest.h>

#include <strings.h>
#include <cstring>
#include <set>

// Both three-letter codes of a language must work, as with "fre" and "fra". Upper case, short and
// empty codes all fall back to "Undetermined".
TEST(LanguageNames, Lookup) {
    struct Case {
        const char* code;
        const char* name;
    } cases[] = {
        {"eng", "English"},
        {"jpn", "Japanese"},
        {"abk", "Abkhazian"},
        {"zun", "Zuni"},
        {"mul", "Multiple languages"},
        {"und", "Undetermined"},
        {"fre", "French"},
        {"fra", "French"},
        {"ger", "German"},
        {"deu", "German"},
        {"chi", "Chinese"},
        {"zho", "Chinese"},
        {"english", "English"},  // only the first three characters count
        {"ENG", "Undetermined"},
        {"en", "Undetermined"},
        {"", "Undetermined"},
        {"xyz", "Undetermined"},
        {"qaa", "Undetermined"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageName(c.code), c.name) << c.code;
}

TEST(LanguageNames, TableShape) {
    // Must stop the test on failure, since an empty table would make the last index below wrap
    // around.
    ASSERT_GT(kLanguageNameCount, 400u);
    EXPECT_STREQ(LanguageNames[0].code, "abk");
    EXPECT_STREQ(LanguageNames[kLanguageNameCount - 1].code, "zun");
    std::set<std::string> codes;
    for (size_t i = 0; i < kLanguageNameCount; ++i) {
        const LanguageNameRow& row = LanguageNames[i];
        EXPECT_EQ(std::strlen(row.code), 3u) << row.code;
        for (const char* p = row.code; *p; ++p)
            EXPECT_TRUE(*p >= 'a' && *p <= 'z') << row.code;
        EXPECT_LE(std::strlen(row.name), 31u) << row.code;  // fits a 32-byte field
        EXPECT_TRUE(codes.insert(row.code).second) << "duplicate " << row.code;
        if (i > 0) {
            // Rows are sorted by name, ignoring case, not by code. Equal neighbours pass because
            // two codes may share one name.
            EXPECT_LE(strcasecmp(LanguageNames[i - 1].name, row.name), 0)
                << "out of order: " << LanguageNames[i - 1].name << " / " << row.name;
        }
    }
}
