// The tty front end's character table: the locale's own set, the terminal's
// line-drawing set and ASCII look-alikes, and the locale's name.
#include "frontends/termchars.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
const char vt100acsc[] = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

TEST(TermChars, EachLocaleAndTerminal)
{
    struct kase {
        const char* codeset;
        const char* acsc;
        uint8_t pc;
        std::string text;
        bool linedrawing;
    } cases[] = {
        {"UTF-8", vt100acsc, 0x82, "\xc3\xa9", false},      // e acute
        {"UTF-8", vt100acsc, 0xC9, "\xe2\x95\x94", false},  // double corner
        {"ANSI_X3.4-1968", vt100acsc, 0xC9, "l", true},     // corners, double as single
        {"ANSI_X3.4-1968", vt100acsc, 0xD9, "j", true},
        {"ANSI_X3.4-1968", vt100acsc, 0xCD, "q", true},
        {"ANSI_X3.4-1968", vt100acsc, 0xDB, "#", false},  // no full block in a vt100
        {"ANSI_X3.4-1968", "", 0xC9, "+", false},         // no line-drawing set
        {"ANSI_X3.4-1968", "", 0xCD, "=", false},
        {"ANSI_X3.4-1968", "", 0x82, "e", false},
        {"ANSI_X3.4-1968", "", 0x01, "o", false},
        {"ANSI_X3.4-1968", "", 'A', "A", false},
        {"ANSI_X3.4-1968", "xY", 0xB3, "Y", true},  // the terminal's own character
        {"ANSI_X3.4-1968", "xY", 0xC4, "-", false},
        {"ISO-8859-1", vt100acsc, 0x82, "\xe9", false},
        {"ISO-8859-1", vt100acsc, 0xE1, "\xdf", false},  // sharp s
        {"ISO-8859-1", vt100acsc, 0xF8, "\xb0", false},  // degree: Latin-1 has it
        {"ISO-8859-1", vt100acsc, 0xE3, "{", true},      // pi: it has not
        {"ISO-8859-1", vt100acsc, 0xC4, "q", true},
        {"iso88591", "", 0x9C, "\xa3", false},  // pound, name spelt loosely
    };
    for (const kase& k : cases) {
        termglyphs g = maptermglyphs(k.codeset, k.acsc);
        EXPECT_EQ(g.text[k.pc], k.text) << k.codeset << " " << int(k.pc);
        EXPECT_EQ(g.linedrawing[k.pc], k.linedrawing) << k.codeset << " " << int(k.pc);
    }
}

TEST(TermChars, AsciiLocaleWritesOnlyAsciiAndLatin1ReadsBack)
{
    for (const char* acsc : {"", vt100acsc}) {
        termglyphs g = maptermglyphs("ANSI_X3.4-1968", acsc);
        for (int ch = 0; ch < 256; ++ch) {
            ASSERT_EQ(g.text[ch].size(), 1u) << ch;
            EXPECT_GE(g.text[ch][0], 32) << ch;
            EXPECT_LT(g.text[ch][0], 127) << ch;
        }
    }
    termglyphs g = maptermglyphs("ISO-8859-1", "");
    EXPECT_EQ(g.typed[0xE9], 0x82);  // a typed e acute is the PC's
    EXPECT_EQ(g.typed[0xD7], -1);    // the multiplication sign has no PC code
    EXPECT_EQ(g.typed[0x41], -1);    // ASCII is read as it is
}

TEST(TermChars, LocaleNamedButNotInstalled)
{
    const char* old = std::getenv("LC_ALL");
    std::string saved = old ? old : "";
    setenv("LC_ALL", "xx_YY.ISO-8859-15@euro", 1);
    EXPECT_EQ(localecodeset(), "ISO-8859-15");
    setenv("LC_ALL", "xx_YY", 1);
    EXPECT_EQ(localecodeset(), "ANSI_X3.4-1968");
    if (old)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}
}  // namespace
