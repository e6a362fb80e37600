// The key script's items as a runtime receives them: by name, with their
// positions, before any runtime gives them a meaning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/keyscript.h"

namespace {

// Positions are 1-based and count characters, not bytes: the two-byte é is at 2, and "{Ctrl+Left}"
// takes 3 to 13, so "{{}" (a literal brace) starts at 14. A name's word is its text up to the
// first blank, and its arguments are the rest. A CR LF pair is one line end but moves the position
// on by two, so the next item is at 19.
TEST(KeyScriptItems, NamesWordsAndArgumentsAreKept)
{
    std::vector<keyscriptitem> items;
    std::string err;
    ASSERT_TRUE(
        splitkeyscript("a\xC3\xA9{Ctrl+Left}{{}\r\n{Click #3}{Menu File/Open}\r{SysMenu "
                       "Smaller Font}\n{x}",
                       &items, &err))
        << err;
    struct want {
        unsigned char kind;
        const char *text, *word, *args;
        size_t position;
    };
    const want wants[] = {
        {KS_CHAR, "a", "", "", 1},
        {KS_CHAR, "\xC3\xA9", "", "", 2},  // one character of two bytes
        {KS_NAME, "Ctrl+Left", "Ctrl+Left", "", 3},
        {KS_CHAR, "{", "", "", 14},
        {KS_ENTER, "", "", "", 17},  // CR LF is one line end
        {KS_NAME, "Click #3", "Click", "#3", 19},
        {KS_NAME, "Menu File/Open", "Menu", "File/Open", 29},
        {KS_ENTER, "", "", "", 45},
        {KS_NAME, "SysMenu Smaller Font", "SysMenu", "Smaller Font", 46},
        {KS_ENTER, "", "", "", 68},
        {KS_NAME, "x", "x", "", 69},
    };
    // Asserted first so the loop cannot index past the wanted items.
    ASSERT_EQ(items.size(), std::size(wants));
    for (size_t k = 0; k < items.size(); ++k) {
        EXPECT_EQ(items[k].kind, wants[k].kind) << k;
        EXPECT_EQ(items[k].text, wants[k].text) << k;
        EXPECT_EQ(items[k].word, wants[k].word) << k;
        EXPECT_EQ(items[k].args, wants[k].args) << k;
        EXPECT_EQ(items[k].position, wants[k].position) << k;
    }
}

// The position given is that of the opening brace, counted in characters. A second opening brace
// or a line end before the closing one leaves the name unclosed, and the message quotes the name
// only up to that point.
TEST(KeyScriptItems, OpenAndEmptyBracesAreRefusedWithTheirPosition)
{
    // (script, the message)
    for (const auto& [script, want] : std::vector<std::pair<std::string, std::string>>{
             {"ab{Enter", "key name {Enter at position 3 of the key script has no closing }"},
             {"\xC3\xA9{Ent{er}", "key name {Ent at position 2 of the key script has no closing }"},
             {"{Enter\n}", "key name {Enter at position 1 of the key script has no closing }"},
             {"x{}",
              "empty key name {} at position 2 of the key script (a brace itself is "
              "written {{})"},
         }) {
        std::vector<keyscriptitem> items;
        std::string err;
        EXPECT_FALSE(splitkeyscript(script, &items, &err)) << script;
        EXPECT_EQ(want, err);
    }
    // Key names are compared without regard to case; swapping two neighbouring letters costs one,
    // as does one missing letter.
    EXPECT_EQ(keynamedistance("pgpu", "PgUp"), 1u);  // a swap counts once
    EXPECT_EQ(keynamedistance("Ener", "enter"), 1u);
}

}  // namespace
