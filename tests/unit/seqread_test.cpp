// Sequential input readers: INPUT # items and LINE INPUT # lines on file
// contents as DOS and this platform write them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/files.h"

namespace {

// An input entry over `content`, opened and read ahead as OPEN does.
struct infile {
    fcblayout f;
    explicit infile(const std::string& content)
    {
        f.filenumber = std::tmpfile();
        std::fwrite(content.data(), 1, content.size(), f.filenumber);
        std::rewind(f.filenumber);
        fstartinput(f);
    }
    ~infile() { std::fclose(f.filenumber); }
};

// Reads every line, writing "|" after each and "#" where eofstatus is set.
std::string alllines(const std::string& content)
{
    infile in(content);
    std::string out;
    for (int n = 0; n < 20 && !in.f.eofstatus; ++n) {
        std::string line;
        EXPECT_EQ(flineitem(in.f, line), 0);
        out += line + "|";
    }
    return out;
}

TEST(LineInput, LinesAsDosAndHostWriteThem)
{
    struct {
        std::string content, lines;
    } cases[] = {
        {"AB\r\nCD\r\n\x1a", "AB|CD|"},
        {"AB\r\n\r\nCD\r\n", "AB||CD|"},  // an empty line reads as an empty string
        {"AB\r\n\r\n\r\nCD\r\n", "AB|||CD|"},
        {"AB\n\nCD\n", "AB||CD|"},  // host line ends
        {"AB\nCD", "AB|CD|"},
        {"AB\r\nCD", "AB|CD|"},  // no final line end
        {" lead , comma\r\n", " lead , comma|"},
        {"A\r\r\nB", "A|\nB|"},  // a line feed after a carriage return stays a byte
        {"AB\x1a"
         "CD\r\n",
         "AB|"},  // byte 26 ends the file
        {"X\r\n\r\n", "X||"},
    };
    for (auto& c : cases) EXPECT_EQ(alllines(c.content), c.lines) << c.content;
}

TEST(LineInput, EndOfFileAtOnce)
{
    for (std::string c : {"", "\x1a",
                          "\x1a"
                          "data"}) {
        infile in(c);
        EXPECT_EQ(in.f.eofstatus, 1) << c;
    }
    infile in("\r\n");  // one empty line, then the end
    EXPECT_EQ(in.f.eofstatus, 0);
    std::string line = "x";
    EXPECT_EQ(flineitem(in.f, line), 0);
    EXPECT_EQ(line, "");
    EXPECT_EQ(in.f.eofstatus, 1);
}

TEST(LineInput, LongLinesSplitIn255BytePieces)
{
    std::string text(600, 'a');
    text[255] = 'b';
    text[510] = 'c';
    infile in(text + "\r\nnext\r\n");
    std::string line;
    ASSERT_EQ(flineitem(in.f, line), 0);
    EXPECT_EQ(line, std::string(255, 'a'));
    ASSERT_EQ(flineitem(in.f, line), 0);
    EXPECT_EQ(line, "b" + std::string(254, 'a'));
    ASSERT_EQ(flineitem(in.f, line), 0);
    EXPECT_EQ(line, "c" + std::string(89, 'a'));
    ASSERT_EQ(flineitem(in.f, line), 0);
    EXPECT_EQ(line, "next");
    EXPECT_EQ(in.f.eofstatus, 1);
    // Exactly 255 bytes and a line end make one line, no empty piece.
    infile ex(std::string(255, 'z') + "\r\nX");
    ASSERT_EQ(flineitem(ex.f, line), 0);
    EXPECT_EQ(line.size(), 255u);
    ASSERT_EQ(flineitem(ex.f, line), 0);
    EXPECT_EQ(line, "X");
}

// Reads items of the given kinds ('n' numeric, 's' string), writing each
// followed by "|", "#" after an item that set eofstatus, and "E<n>" for an
// error.
std::string items(const std::string& content, const std::string& kinds)
{
    infile in(content);
    std::string out;
    for (char k : kinds) {
        std::string item;
        if (in.f.eofstatus) return out + "E1001(start)";
        int e = finputitem(in.f, k == 'n', item);
        if (e) return out + "E" + std::to_string(e);
        out += item + "|";
        if (in.f.eofstatus) out += "#";
    }
    return out;
}

TEST(InputItems, ItemsAndSeparators)
{
    struct {
        std::string content, kinds, got;
    } cases[] = {
        {"12, ABC ,\"x\"\r\n", "nss", "12|ABC|x|#"},
        {" 1             2 \r\n\x1a", "nn", " 1|2|#"},  // PRINT # 1, 2
        {"\"A,B\",5\r\n\x1a", "ssn", "A|B|5|#"},        // WRITE # "A,B", 5
        {"  lead\r\n", "s", "  lead|#"},                // leading blanks kept
        {"3 4\r\n", "nn", "3|4|#"},                     // a blank ends a number
        {"3 4\r\n", "s", "3 4|#"},                      // but not a string
        {"1\r\n\r\n2\r\n", "nnn", "1||2|#"},            // an empty line is an empty item
        {"1\n\n2\n", "nn", "1|2|#"},                    // host line ends are separators
        {"1,,2", "nn", "1|2|#"},
        {"1\r\n   \r\n", "nn", "1|#E1001(start)"},  // only blanks remain: EOF at once
        {"1\x1a"
         "2",
         "nn", "1|#E1001(start)"},
        {"1,", "nn", "1|#E1001(start)"},
        {"", "n", "E1001(start)"},
        {"5\r\nX", "nnn", "5|X|#E1001(start)"},
    };
    for (auto& c : cases) EXPECT_EQ(items(c.content, c.kinds), c.got) << c.content;
}

TEST(InputItems, AbandonedAtEndOfFileData)
{
    // Only blanks before the end marker: the item is abandoned with 1001.
    infile in("  \x1a");
    ASSERT_EQ(in.f.eofstatus, 0);
    std::string item = "old";
    EXPECT_EQ(finputitem(in.f, false, item), E_PASTEND);
    EXPECT_EQ(in.f.eofstatus, 1);
}

TEST(InputItems, LongItemsSplitAt256Bytes)
{
    infile in(std::string(300, 'q') + "\r\n");
    std::string item;
    ASSERT_EQ(finputitem(in.f, false, item), 0);
    EXPECT_EQ(item.size(), 256u);
    EXPECT_EQ(in.f.eofstatus, 0);
    ASSERT_EQ(finputitem(in.f, false, item), 0);
    EXPECT_EQ(item.size(), 44u);
    EXPECT_EQ(in.f.eofstatus, 1);
}

}  // namespace
