/*
 * Checks formatting into a string in place and the replacing of a file name's extension, the
 * latter through a table of names, extensions and expected results.
 */
#include <gtest/gtest.h>

#include <string>

#include "quillon/str.h"

TEST(AnsiStr, FmtStrReplacesTheTextWithTheFormattedOne) {
    cAnsiStr text("old text");
    text.FmtStr("Brush %d", 7);
    EXPECT_STREQ(text.Text(), "Brush 7");
    text.FmtStr("%s", "");
    EXPECT_EQ(text.IsEmpty(), 1);
    // Longer than any fixed buffer a formatter might use.
    const std::string longWord(1000, 'x');
    text.FmtStr("%s%d", longWord.c_str(), -3);
    EXPECT_EQ(std::string(text.Text()), longWord + "-3");
    // The 1000 letters and the two characters of -3 make 1002.
    EXPECT_EQ(text.GetLength(), 1002);
}

TEST(FileSpec, SetFileExtensionReplacesOrAddsTheLastElementsExtension) {
    struct sCase {
        const char* name;
        const char* ext;
        const char* expected;
    };
    // A dot starts an extension only inside the last path element and not as its first character:
    // a.b/c gains .wld, and .hidden is kept whole. Both kinds of slash separate elements, a dot
    // given with the new extension is not doubled, and an empty extension strips the old one.
    const sCase cases[] = {
        {"save/level1.sav", "wld", "save/level1.wld"},
        {"level1.sav", "wld", "level1.wld"},
        {"a.b/c", "wld", "a.b/c.wld"},
        {"a.b\\c", "wld", "a.b\\c.wld"},
        {"dir\\game.tar.gz", "wld", "dir\\game.tar.wld"},
        {"noext", "wld", "noext.wld"},
        {"trailing.", "wld", "trailing.wld"},
        {"save/.hidden", "wld", "save/.hidden.wld"},
        {"level1.sav", ".wld", "level1.wld"},
        {"level1.sav", "", "level1"},
        {"", "wld", ""},
    };
    for (const sCase& c : cases) {
        cFileSpec spec(c.name);
        spec.SetFileExtension(c.ext);
        EXPECT_STREQ(spec.GetName(), c.expected) << c.name << " + " << c.ext;
    }
}
