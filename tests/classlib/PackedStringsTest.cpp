// A row's texts packed in one block: each text comes back as it went in,
// whether the block holds a few bytes or more than short offsets reach, and
// after texts are appended across that line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/PackedStrings.h"

namespace {

std::vector<std::string> Texts(const TPackedStrings& packed)
{
    std::vector<std::string> texts;
    for (const std::string_view view : packed.Views())
        texts.emplace_back(view);
    return texts;
}

TEST(PackedStrings, TextsComeBackAsTheyWentInAtEverySize)
{
    const std::string big(70000, 'x');  // past what 16-bit offsets reach
    const std::vector<std::vector<std::string>> cases = {
        {},
        {""},
        {"http://e1.example.com/add.html", "", "", "Custom->Engine"},
        {std::string("a\0b", 3), "", "c"},
        {std::string(65535, 'y')},  // exactly the most short offsets reach
        {std::string(65535, 'y'), "z"},
        {"first", big, "last"},
    };
    for (const std::vector<std::string>& texts : cases) {
        const TPackedStrings packed(std::vector<CodePageString>(texts.begin(), texts.end()));
        EXPECT_EQ(packed.Count(), int(texts.size()));
        EXPECT_EQ(Texts(packed), texts);
        EXPECT_EQ(Texts(TPackedStrings(packed)), texts);  // a copy copies the block
        EXPECT_EQ(packed.Text(-1), "");
        EXPECT_EQ(packed.Text(int(texts.size())), "");

        // Appending one text at a time gives the same block.
        TPackedStrings grown;
        for (const std::string& text : texts)
            grown = grown.Appended(text);
        EXPECT_EQ(Texts(grown), texts);
    }

    // An append that takes a short block past what its offsets reach.
    const TPackedStrings shortBlock(std::vector<CodePageString>{"one", "two"});
    const TPackedStrings widened = shortBlock.Appended(big).Appended("after");
    EXPECT_EQ(Texts(widened), (std::vector<std::string>{"one", "two", big, "after"}));
}

}  // namespace
