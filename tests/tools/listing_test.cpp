// The listing tools: exact encodings, header fields, error reports, and the
// promise that kkdis prints every file (hostile ones too) so that kkasm
// makes the same bytes again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/stmtinfo.h"
#include "core/stmtwalk.h"
#include "tools/listing.h"

using namespace kklisting;
using bytes = std::vector<uint8_t>;

namespace {

// Assembles text that must be valid: each diagnostic is reported as "line: message" together with
// the source, and the file bytes are returned anyway, which are empty when assembly failed.
bytes asmok(const std::string& text)
{
    asmresult r = assemble(text);
    std::string why;
    for (const diag& d : r.errors) why += std::to_string(d.line) + ": " + d.msg + "\n";
    EXPECT_TRUE(r.errors.empty()) << why << "in:\n" << text;
    return r.file;
}

// Parses the image that follows the fixed-size prefix. A file shorter than the prefix fails the
// check and yields a default imageinfo, so callers never read past the end.
imageinfo img(const bytes& f)
{
    EXPECT_GE(f.size(), prefixsize);
    if (f.size() < prefixsize) return {};
    return parseimage(f.data() + prefixsize, f.size() - prefixsize);
}

// Only the statement stream of the assembled image, so encoding tests compare statement bytes
// alone, without header or pools.
bytes stream(const std::string& text)
{
    return img(asmok(text)).stream;
}

// kkdis then kkasm must reproduce f; returns the listing.
std::string roundtrip(const bytes& f)
{
    // Both steps are checked: the listing must assemble without errors, and the result must equal
    // f byte for byte. Hostile inputs depend on this holding for any bytes at all.
    std::string l = disassemble(f);
    asmresult r = assemble(l);
    EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors[0].msg) << "\n" << l;
    EXPECT_TRUE(r.file == f) << l;
    return l;
}

// True when the disassembler fell back to a raw directive for the image or the header. Tests on
// well-formed files use it to show that every part was decoded into named fields.
bool hasraw(const std::string& l)
{
    return l.find(".rawimage") != std::string::npos || l.find(".rawheader") != std::string::npos;
}

// Reads a big-endian 16-bit value at `at`. Several tests use it to read the low half of a
// four-byte address or link field.
uint32_t be16(const bytes& s, size_t at)
{
    return uint32_t(s[at]) << 8 | s[at + 1];
}

}  // namespace

// The three complete statements given as examples of the stream encoding.
TEST(Encoding, ExampleStatements)
{
    // A single let with a numeric constant: the constant goes to pool 0 as a ten-character
    // right-aligned text, and the stream refers to it by index.
    bytes f = asmok("    let 0, f:0\n");
    EXPECT_EQ(img(f).stream, (bytes{61, 255, 254, 8, 0, 0, 255, 254, 3, 0, 0}));
    EXPECT_EQ(img(f).pool[0], std::vector<std::string>{"         0"});
    // In a jump target given as a number, 300 shows up in the last two bytes as 1, 44 (1 * 256 +
    // 44).
    EXPECT_EQ(stream("    if [lt.i 0, i:1, ic:2] ti:0, 300\n"),
              (bytes{202, 255, 60, 1, 0, 6, 0, 1, 8, 0, 2, 254, 34, 0, 0, 0, 0, 1, 44}));
    // The gosub target 4660 is stored as the four bytes 0, 0, 18, 52, since 18 * 256 + 52 = 4660.
    EXPECT_EQ(stream("    gosub 4660\n"), (bytes{212, 0, 0, 18, 52}));
}

// Each operand is encoded alone behind a print. The two .name lines let "total" and "arr" stand
// for f:9 and ia:2. Since each program holds one constant, every numeric or text constant refers
// to entry 0 of its pool; for example "5", "-32768" and "0x7fff" all give 8, 0, 0.
TEST(Encoding, OperandForms)
{
    struct {
        const char* text;
        bytes ref;
    } cases[] = {
        {"1.5", {1, 0, 0}},
        {"5", {8, 0, 0}},
        {"-32768", {8, 0, 0}},
        {"0x7fff", {8, 0, 0}},
        {"70000&", {12, 0, 0}},
        {"\"a\"", {31, 0, 0}},
        {"s:3", {2, 0, 3}},
        {"ls:3", {66, 0, 3}},
        {"f:1", {3, 0, 1}},
        {"lf:1", {67, 0, 1}},
        {"fa:2(i:1)", {4, 0, 2, 1, 6, 0, 1}},
        {"lfa:2(ti:1, ti:2)", {68, 0, 2, 2, 34, 0, 1, 34, 0, 2}},
        {"sa:1()", {5, 0, 1, 0}},
        {"lsa:1(ti:0)", {69, 0, 1, 1, 34, 0, 0}},
        {"i:300", {6, 1, 44}},
        {"li:0", {70, 0, 0}},
        {"ia:0(ia:1(i:2))", {7, 0, 0, 1, 7, 0, 1, 1, 6, 0, 2}},
        {"lia:4(li:1)", {71, 0, 4, 1, 70, 0, 1}},
        {"l:1", {10, 0, 1}},
        {"ll:1", {74, 0, 1}},
        {"la:1(i:0)", {11, 0, 1, 1, 6, 0, 0}},
        {"lla:1(i:0)", {75, 0, 1, 1, 6, 0, 0}},
        {"tf:2", {32, 0, 2}},
        {"ts:2", {33, 0, 2}},
        {"ti:2", {34, 0, 2}},
        {"fn:left$(s:1, ti:3)", {253, 0, 103, 2, 0, 1, 34, 0, 3}},
        {"fn:103(s:1, ti:3)", {253, 0, 103, 2, 0, 1, 34, 0, 3}},
        {"fn:rnd", {253, 0, 15}},
        {"fn:timer()", {253, 0, 20}},
        {"fn:len(fn:chr$(i:1))", {253, 0, 5, 253, 0, 101, 6, 0, 1}},
        {"fn:80(i:1, i:2, i:3)", {253, 0, 80, 6, 0, 1, 6, 0, 2, 6, 0, 3}},
        {"ref:9:7", {9, 0, 7}},
        {"ref:7:1(i:0)", {7, 0, 1, 1, 6, 0, 0}},
        {"ic:4", {8, 0, 4}},
        {"lc:1", {12, 0, 1}},
        {"sc:2", {1, 0, 2}},
        {"lit:3", {31, 0, 3}},
        {"total", {3, 0, 9}},
        {"arr(i:5)", {7, 0, 2, 1, 6, 0, 5}},
    };
    // The first three bytes match what print with an empty [] block gives, shown below, so the
    // remainder is the operand's own encoding.
    for (const auto& c : cases) {
        bytes want = {200, 255, 254};
        want.insert(want.end(), c.ref.begin(), c.ref.end());
        EXPECT_EQ(
            stream(std::string(".name total f:9\n.name arr ia:2\n    print ") + c.text + "\n"),
            want)
            << c.text;
    }
}

TEST(Encoding, ExpressionBlocks)
{
    EXPECT_EQ(stream("    print [add.f 3, f:1, 1.5; mul.i 4, i:1, ia:0(i:2)] tf:3\n"),
              (bytes{200, 255, 43, 0, 3, 3, 0, 1, 1, 0, 0,   42, 1, 4,
                     6,   0,   1,  7, 0, 0, 1, 6, 0, 2, 254, 32, 0, 3}));
    // A block with only "!N" keeps N where the empty block has 255.
    EXPECT_EQ(stream("    print [!12] i:1\n"), (bytes{200, 12, 254, 6, 0, 1}));
    EXPECT_EQ(stream("    print [] i:1\n"), (bytes{200, 255, 254, 6, 0, 1}));
    EXPECT_EQ(stream("    print [op:99.m7 5, i:1, i:2] ti:5 ; comment; not an instruction\n"),
              (bytes{200, 255, 99, 7, 5, 6, 0, 1, 6, 0, 2, 254, 34, 0, 5}));
    // Each expression operator in the table, at mode .i, must put its own code at stream offset 2
    // and the mode byte 1 after it.
    for (const exprop& e : exprops) {
        bytes s = stream(std::string("    print [") + e.name + ".i 0, i:1, i:2] ti:0\n");
        ASSERT_GT(s.size(), 4u);
        EXPECT_EQ(s[2], e.code) << e.name;
        EXPECT_EQ(s[3], 1) << e.name;
    }
}

// Every statement code, built from its operand layout.
TEST(Encoding, EveryStatementCode)
{
    // Each named statement gets sample operands that match its layout letters, and len counts the
    // bytes expected. Example: layout "bw" gives " 7, 300" and len = 1 + 1 + 2 = 4.
    for (int c = 0; c < 256; c++) {
        const stmtinfo& si = stmttable[c];
        if (!si.name) continue;
        std::string ops;
        size_t len = 1;
        bool addr = false;
        // Layouts that begin with an upper-case letter have fixed operand shapes, so each gets one
        // hand-written operand text and size.
        switch (si.layout[0]) {
            case 'H':
                ops = " 1, there, i:1", len += 1 + 4 + 5, addr = true;
                break;
            case 'F':
                ops = " 2, there, i:1", len += 1 + 4 + 5, addr = true;
                break;
            case 'C':
                ops = " there, i:1, i:2", len += 4 + 1 + 10, addr = true;
                break;
            case 'D':
                ops = " 7, 3, i:1, i:2", len += 1 + 2 + 1 + 10;
                break;
            case 'T':
                ops = " \"1,2\"", len += 3 + 1 + 4;
                break;
            default:
                for (const char* l = si.layout; *l; l++) {
                    ops += l == si.layout ? " " : ", ";
                    switch (*l) {
                        case 'b':
                            ops += "7", len += 1;
                            break;
                        case 'w':
                            ops += "300", len += 2;
                            break;
                        case 'a':
                            ops += "there", len += 4, addr = true;
                            break;
                        case 'r':
                            ops += "i:2", len += 3;
                            break;
                        case 's':
                            ops += "s:1", len += 5;
                            break;
                        default:
                            ops += "i:1", len += 5;
                            break;
                    }
                }
        }
        // The label "there" follows the statement directly, so its address equals len. The end
        // statement after it is the single extra byte in the stream size.
        std::string text = std::string("    ") + si.name + ops + "\nthere:\n    end\n";
        bytes f = asmok(text);
        bytes s = img(f).stream;
        ASSERT_EQ(s.size(), len + 1) << text;
        EXPECT_EQ(s[0], c) << text;
        if (addr) {
            // Looks for a four-byte address field whose high half is zero and whose low half is
            // len, the position of "there".
            bool found = false;  // the address field holds the label's address
            for (size_t i = 1; i + 3 < s.size(); i++)
                if (s[i] == 0 && s[i + 1] == 0 && be16(s, i + 2) == len) found = true;
            EXPECT_TRUE(found) << text;
        }
        // The statement must also survive kkdis and come back under its own mnemonic, not as raw
        // bytes.
        std::string l = roundtrip(f);
        EXPECT_NE(l.find(std::string("    ") + si.name), std::string::npos) << l;
        EXPECT_FALSE(hasraw(l)) << l;
    }
}

TEST(Header, AllFields)
{
    // One listing that sets every header directive. Its functions, data and variable indexes feed
    // the counts, pools and address tables checked below.
    bytes f = asmok(
        ".title \"Demo\"\n"
        ".window 2 3 70 20\n"
        ".cell 8 14\n"
        ".common int=1 long=2 single=3 array=4 string=5\n"
        ".func 0 f0 67\n"
        ".func 1 f1 66\n"
        "    let 1, i:7\n"
        "    let 2, l:3\n"
        "    print s:4\n"
        "    let 1.5, f:2\n"
        "    dim 4, 5, 10\n"
        "first:\n"
        "    data \"a\"\n"
        "f0: function e0, params=()\n"
        "    let 1.5, lf:0\n"
        "    endfunc\n"
        "e0:\n"
        "f1: function e1, params=(ls:0)\n"
        "    endfunc\n"
        "e1:\n"
        "    data \"b\"\n");
    imageinfo im = img(f);
    ASSERT_TRUE(im.complete);
    // The title field is 30 bytes, and a shorter title is padded with NUL bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(im.title), 30),
              std::string("Demo") + std::string(26, '\0'));
    EXPECT_EQ(im.rec[R_LEFTCOL], 2u);
    EXPECT_EQ(im.rec[R_TOPROW], 3u);
    EXPECT_EQ(im.rec[R_RIGHTCOL], 70u);
    EXPECT_EQ(im.rec[R_BOTTOMROW], 20u);
    EXPECT_EQ(bytes(im.cell, im.cell + 4), (bytes{0, 8, 0, 14}));
    // The five .common values go to consecutive records, starting at R_ENDCOMINT.
    for (int i = 0; i < 5; i++) EXPECT_EQ(im.rec[R_ENDCOMINT + i], uint32_t(i + 1));
    EXPECT_EQ(im.rec[R_FUNCCOUNT], 2u);
    // counts: highest index used; arrays: slots used
    EXPECT_EQ(im.rec[R_INTS], 7u);
    EXPECT_EQ(im.rec[R_LONGS], 3u);
    EXPECT_EQ(im.rec[R_SINGLES], 2u);
    EXPECT_EQ(im.rec[R_STRINGS], 4u);
    EXPECT_EQ(im.rec[R_ARRAYS], 6u);
    EXPECT_EQ(im.pool[0], (std::vector<std::string>{"         1", "         2", "        10"}));
    EXPECT_EQ(im.pool[2], std::vector<std::string>{" 1.500000E+00"});
    const bytes& s = im.stream;
    // locate the pieces by their layout: 4 assignments/prints, then DIM
    size_t data1 = 11 + 11 + 6 + 11 + 10;
    // The stream holds the let to i:7 (11 bytes), the let to l:3 (11), print s:4 (6), the let to
    // f:2 (11) and dim (10), so the first data statement begins at 49. The first-data record keeps
    // the position one byte after its code.
    EXPECT_EQ(s[data1], 223);
    EXPECT_EQ(im.rec[R_FIRSTDATA], data1 + 1);
    // data "a" takes 7 bytes (code, the text, NUL and a four-byte link), so F0 starts 7 bytes
    // after it. F1 follows F0's 18-byte header, its 11-byte let and the 1-byte endfunc.
    size_t f0 = data1 + 7;
    EXPECT_EQ(im.funcaddr, (std::vector<uint32_t>{uint32_t(f0), uint32_t(f0 + 18 + 11 + 1)}));
    EXPECT_EQ(im.functype, (std::vector<uint32_t>{67, 66}));
    // The stream-length record counts the stream's bytes. The file is prefix, header, a four-byte
    // length field and then the stream.
    EXPECT_EQ(im.rec[R_STREAMLEN], s.size());
    // the image starts right after the prefix with the cell record
    EXPECT_EQ(f.size(), prefixsize + im.hdrend + 4 + s.size());
    EXPECT_FALSE(hasraw(roundtrip(f)));
}

TEST(Header, OverridesAndDefaults)
{
    // When no directive is given, the window record takes the default values shown. The variable
    // counts follow the highest index used, and the first-data record is 0 because there is no
    // data statement.
    imageinfo im = img(asmok("    print i:3\n"));
    EXPECT_EQ(im.rec[R_LEFTCOL], 1u);
    EXPECT_EQ(im.rec[R_RIGHTCOL], 80u);
    EXPECT_EQ(im.rec[R_BOTTOMROW], 25u);
    EXPECT_EQ(im.rec[R_INTS], 3u);
    EXPECT_EQ(im.rec[R_ARRAYS], 0u);
    EXPECT_EQ(im.rec[R_FIRSTDATA], 0u);
    // Explicit .counts and .record values take the place of the computed ones, even for a record
    // that no statement would set.
    im = img(
        asmok(".counts int=9 string=2 arrays=4\n.record firstdata 0x12340000\n    print i:3\n"));
    EXPECT_EQ(im.rec[R_INTS], 9u);
    EXPECT_EQ(im.rec[R_STRINGS], 2u);
    EXPECT_EQ(im.rec[R_ARRAYS], 4u);
    EXPECT_EQ(im.rec[R_FIRSTDATA], 0x12340000u);
    // a 30-character title fills the field without a NUL
    im = img(asmok(".title \"123456789012345678901234567890\"\n"));
    // A 30-character title is stored with no terminating NUL.
    EXPECT_EQ(im.title[29], '0');
}

TEST(Header, Prefix)
{
    // .prefixbytes writes bytes at a given offset into the prefix: "MZ" at 0, and 1, 2 at 19695
    // and 19696. Bytes that are not written stay zero.
    bytes f = asmok(".prefixbytes 0 \"MZ\"\n.prefixbytes 19695 1 2\n    end\n");
    EXPECT_EQ(f[0], 'M');
    EXPECT_EQ(f[1], 'Z');
    EXPECT_EQ(f[19696], 2);
    EXPECT_EQ(f[2], 0);
    EXPECT_FALSE(hasraw(roundtrip(f)));
}

TEST(Header, PrefixFromFile)
{
    std::string dir = ::testing::TempDir();
    // The launcher is longer than the prefix and follows the pattern i * 7. Only its first
    // prefixsize bytes should be copied into the file.
    bytes launcher(prefixsize + 5, 0);
    for (size_t i = 0; i < launcher.size(); i++) launcher[i] = uint8_t(i * 7);
    FILE* fp = std::fopen((dir + "/launcher.bin").c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    std::fwrite(launcher.data(), 1, launcher.size(), fp);
    std::fclose(fp);
    // The directory passed as the second argument is where the .prefix file name is looked up.
    asmresult r = assemble(".prefix \"launcher.bin\"\n    end\n", dir);
    ASSERT_TRUE(r.errors.empty());
    EXPECT_TRUE(std::equal(launcher.begin(), launcher.begin() + long(prefixsize), r.file.begin()));
    EXPECT_FALSE(hasraw(roundtrip(r.file)));
    // A prefix file that cannot be opened gives one diagnostic.
    r = assemble(".prefix \"missing.bin\"\n", dir);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_NE(r.errors[0].msg.find("cannot open"), std::string::npos);
}

TEST(Data, ChainAndFirstPosition)
{
    // The DATA statements are linked into a chain by four-byte position fields, and end sits
    // between the first and the second.
    bytes s = stream("    data \"1, 2\"\n    end\n    data \"3\"\n    data \"\"\n");
    // 223 "1, 2" 0 link | 0 | 223 "3" 0 link | 223 0 link
    ASSERT_EQ(s.size(), 10u + 1 + 7 + 6);
    // data "1, 2" takes bytes 0 to 9 and end takes byte 10, so the link at 6 (low half at 8)
    // points to 11, the next data.
    EXPECT_EQ(be16(s, 6 + 2), 11u);
    // The data at 11 takes bytes 11 to 17, with its link at 14 pointing to 18. The empty data at
    // 18 has its link at 20, and 0 there ends the chain.
    EXPECT_EQ(be16(s, 14 + 2), 18u);
    EXPECT_EQ(be16(s, 20 + 2), 0u);
    // end is at 0 and data is at 1, so the first-data record is 2, which is the position plus one,
    // as in the header test.
    EXPECT_EQ(img(asmok("    end\n    data \"x\"\n")).rec[R_FIRSTDATA], 2u);
    // an explicit link is kept as written
    EXPECT_EQ(be16(stream("    data \"x\", 0x10005\n"), 3 + 2), 5u);
}

TEST(Sub, HeaderLayoutAndCounts)
{
    bytes s = stream(
        "    call s1, i:1, \"x\"\n"
        "    end\n"
        "s1: sub e1, params=(li:0, ls:0)\n"
        "    let [add.i 0, li:0, li:3] ti:0, li:0\n"
        "    let 1, lf:1\n"
        "    dim 71, 2, 5\n"
        "    endsub\n"
        "e1:\n"
        "s2: sub e2, ints=9, singles=1, reserved=3, params=(li:0)\n"
        "    endsub\n"
        "e2:\n");
    // The call takes 17 bytes: its code, a four-byte target, an argument count, two 5-byte
    // arguments and then end. Its first six bytes must therefore name s1 and 2 arguments.
    size_t s1 = 4 + 1 + 5 + 5 + 1 + 1;
    EXPECT_EQ(bytes(s.begin(), s.begin() + 6), (bytes{51, 0, 0, 0, uint8_t(s1), 2}));
    // s1 has an 18-byte header and two 3-byte parameter entries, followed by the 20-byte let with
    // an expression block, the 11-byte let, the 10-byte dim and endsub.
    size_t e1 = s1 + 18 + 6 + 20 + 11 + 10 + 1;
    bytes want = {50, 0, 0, 0, uint8_t(e1), 0, 4,  0, 3, 0,  1, 0,
                  0,  0, 0, 0, 2,           2, 70, 0, 0, 66, 0, 0};
    EXPECT_EQ(bytes(s.begin() + long(s1), s.begin() + long(s1 + want.size())), want);
    // s2 has its 18-byte header, one 3-byte parameter and endsub, which makes 22 bytes, so its end
    // label is e1 + 22. The ints, singles and reserved fields show up in the header.
    bytes want2 = {50, 0, 0, 0, uint8_t(e1 + 22), 0, 9, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1, 1, 70, 0, 0};
    EXPECT_EQ(bytes(s.begin() + long(e1), s.begin() + long(e1 + want2.size())), want2);
}

TEST(Pools, EqualValuesShareEntries)
{
    bytes f = asmok(
        "    print 5\n    print 7\n    print 5\n    print 1.5\n    print 1.50\n"
        "    print \"ab\"\n    print \"c\"\n    print \"ab\"\n    print 70000&\n    print 5&\n"
        "    print \"q\\\"\\\\\\x01\\n\"\n");
    imageinfo im = img(f);
    EXPECT_EQ(im.pool[0], (std::vector<std::string>{"         5", "         7"}));
    EXPECT_EQ(im.pool[1], (std::vector<std::string>{"          70000", "              5"}));
    EXPECT_EQ(im.pool[2], std::vector<std::string>{" 1.500000E+00"});
    EXPECT_EQ(im.litbuf, std::string("abcq\"\\\x01\n"));
    // Three six-byte literal entries for "ab", "c" and the escaped text, in the order they first
    // appear.
    EXPECT_EQ(im.littab, std::string("\0\0\0\0\0\2\0\0\2\0\0\1\0\0\3\0\0\5", 18));
    const bytes& s = im.stream;
    uint32_t nums[11];
    // Every print of a constant takes 6 bytes, so the pool index of statement i is at 6 * i + 4.
    // Equal values get the same index: 1.5 and 1.50 share one, as do the two 5s and the two "ab".
    for (int i = 0; i < 11; i++) nums[i] = be16(s, size_t(6 * i + 4));
    EXPECT_EQ(std::vector<uint32_t>(nums, nums + 11),
              (std::vector<uint32_t>{0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 2}));
    EXPECT_FALSE(hasraw(roundtrip(f)));
}

TEST(Errors, ReportedWithLine)
{
    struct {
        const char* text;
        int line;
        const char* msg;
    } cases[] = {
        {"    frob 1\n", 1, "unknown statement frob"},
        {"\n    goto nowhere\n", 2, "undefined label 'nowhere'"},
        {"    print 40000\n", 1, "outside -32768..32767"},
        {"    print fn:left$(s:1)\n", 1, "takes 2"},
        {"    print fn:nosuch(1)\n", 1, "unknown function"},
        {"    print ia:0\n", 1, "needs its indices"},
        {"    let 1 f:1\n", 1, "expected ','"},
        {"    print \"abc\n", 1, "unterminated"},
        {"x:\nx:\n", 2, "defined twice"},
        {"    print [add 0, 1, 2] tf:0\n", 1, "needs a mode"},
        {"    print [foo.f 0, 1, 2] tf:0\n", 1, "unknown expression operator"},
        {"    print [add.f 0, 1, 2 tf:0\n", 1, "expected ';' or ']'"},
        {".iconst 0 \"12\"\n", 1, "exactly 10"},
        {"    print 1, 2\n", 1, "print takes 1 operand (item)"},
        {"    print 1 2\n", 1, "unexpected"},
        {".bogus\n", 1, "unknown directive"},
        {"    print q:1\n", 1, "unknown operand type"},
        {"\n\n    print zz\n", 3, "unknown name 'zz'"},
        {"    data \"a\\x00b\"\n", 1, "NUL"},
        {".rawheader x\"00\"\n    print 5\n", 2, "ic:N"},
        {"    print i:70000\n", 1, "outside 0..65535"},
        {"    pset 300, 1, 2, 3\n", 1, "outside 0..255"},
        {"s: sub e, bogus=1\ne:\n", 1, "unknown header field"},
        {"    print \"\\q\"\n", 1, "unknown escape"},
    };
    // The message only has to contain the expected text, and a failed assembly never produces file
    // bytes.
    for (const auto& c : cases) {
        asmresult r = assemble(c.text);
        ASSERT_FALSE(r.errors.empty()) << c.text;
        EXPECT_TRUE(r.file.empty());
        EXPECT_EQ(r.errors[0].line, c.line) << c.text;
        EXPECT_NE(r.errors[0].msg.find(c.msg), std::string::npos)
            << c.text << " -> " << r.errors[0].msg;
    }
    // every bad line is reported, in order
    asmresult r = assemble("    print 1\n    frob\n    print 2\n    goto 5 y\n");
    // The two bad lines, 2 and 4, are each reported once, in line order, while the good lines
    // around them do not stop the scan.
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(r.errors[0].line, 2);
    EXPECT_EQ(r.errors[1].line, 4);
}

TEST(Disassembler, ReadableListing)
{
    std::string l =
        roundtrip(asmok(".title \"Demo\"\n"
                        "top:\n"
                        "    if [lt.i 0, i:1, 10] ti:0, done\n"
                        "    print \"Hello\"\n"
                        "    goto top\n"
                        "done:\n"
                        "    print fn:left$(s:1, 3)\n"));
    EXPECT_NE(l.find(".title \"Demo\"\n"), std::string::npos) << l;
    EXPECT_NE(l.find("L0000:\n"), std::string::npos) << l;
    // Labels are named after their addresses in hex. The if takes 19 bytes, print "Hello" 6 and
    // goto 5, so "done" is at 30, which is 1e.
    EXPECT_NE(l.find("    if [lt.i 0, i:1, 10] ti:0, L001e "), std::string::npos) << l;
    EXPECT_NE(l.find("    print \"Hello\" "), std::string::npos) << l;
    EXPECT_NE(l.find("    goto L0000 "), std::string::npos) << l;
    EXPECT_NE(l.find("    print fn:left$(s:1, 3) "), std::string::npos) << l;
    // The goto sits at 19 + 6 = 25, and its trailing comment gives that position in hex and in
    // decimal.
    EXPECT_NE(l.find("; 0019 (25) GOTO"), std::string::npos) << l;
}

// Pools a compiler might write but kkasm would not number itself: entries
// are given explicitly and every byte comes back.
TEST(Disassembler, ExplicitPoolsAndRecords)
{
    // The pools are written by hand: entries 0 and 1 are both 5, literal spans overlap, and
    // records are set directly. "new" has no .lit entry and is appended to the literal bytes after
    // "hello".
    bytes f = asmok(
        ".iconst 0 5\n.iconst 1 5\n.iconst 2 \"0000000007\"\n"
        ".sconst 0 \" 1.5\t\t\t\t\t\t\t\t\t\"\n"
        ".litbytes \"hello\"\n.lit 0 0 5\n.lit 1 1 3\n.lit 2 3 9\n"
        ".record intconsts 0x10003\n.record littable 0xffff0018\n"
        "    print ic:1\n    print ic:0\n    print ic:2\n    print sc:0\n"
        "    print lit:1\n    print lit:0\n    print lit:2\n    print \"new\"\n");
    imageinfo im = img(f);
    EXPECT_EQ(im.pool[0].size(), 3u);
    EXPECT_EQ(im.litbuf, "hellonew");
    EXPECT_EQ(im.rec[R_INTCONSTS], 0x10003u);
    std::string l = roundtrip(f);
    EXPECT_FALSE(hasraw(l)) << l;
    EXPECT_NE(l.find(".iconst 2 \"0000000007\""), std::string::npos) << l;
    EXPECT_NE(l.find(".lit 1 1 3"), std::string::npos) << l;
    EXPECT_NE(l.find("print ic:1"), std::string::npos) << l;
    // A reference to the first matching pool entry comes back as the plain constant, while ic:1
    // stays explicit because "5" would encode as entry 0.
    EXPECT_NE(l.find("print 5 "), std::string::npos) << l;
    EXPECT_NE(l.find(".record intconsts"), std::string::npos) << l;
}

// Hand-made irregular files: each comes back byte for byte.
TEST(Disassembler, IrregularFiles)
{
    bytes base = asmok(
        ".func 0 fn0 67\n    data \"1\"\n    print fn:80(i:1)\n    end\n"
        "fn0: function e, params=(lf:1)\n    endfunc\ne:\n");
    ASSERT_FALSE(base.empty());
    struct {
        const char* what;
        bytes file;
        const char* expect;  // text the listing must show
    } cases[] = {
        {"garbage after the stream", base, ".tail"},
        {"stream length beyond the file", base, ".record streamlen"},
        {"unknown statement codes", base, ".bytes 9"},
        {"count record high bytes", base, ".window 0x00010001"},
        {"empty image", bytes(prefixsize, 0), ".rawimage"},
        {"short file", bytes{1, 2, 3}, ".prefixlen 3"},
        {"header cut short", bytes(prefixsize + 50, 0), ".rawimage"},
        {"bad DATA link", base, "data \"1\", 0x00010000"},
        {"integer count other than the highest index", base, ".counts int=300"},
        {"literal table not made of 6-byte entries",
         asmok(".litbytes \"ab\"\n.littable 0 0 0 0 0 2 1\n    print lit:0\n"),
         ".littable x\"00000000000201\""},
    };
    // Three bytes after the end of the stream have no statement to belong to.
    cases[0].file.insert(cases[0].file.end(), {1, 2, 3});
    {
        imageinfo im = img(base);
        size_t at = prefixsize + im.hdrend;
        // at + 3 is the low byte of the four-byte stream length that follows the header, so the
        // length now claims 10 more bytes than the file holds.
        cases[1].file[at + 3] += 10;
        // Two bytes with the code 9 go in before the last stream byte, and the length grows by 2
        // to cover them.
        cases[2].file.insert(cases[2].file.end() - 1, {9, 9});
        cases[2].file[at + 3] += 2;
        // Puts a 1 into a high byte of a window record, which a plain .window value cannot hold.
        cases[3].file[prefixsize + 4 + 1] = 1;
        // The stream starts at at + 4. data "1" puts its link at stream offsets 3 to 6, so offset
        // 4 changes the link's high half.
        cases[7].file[at + 4 + 4] = 1;  // DATA link: 223 '1' 0, then the field
        // These two bytes give the integer count 1 * 256 + 44 = 300, which is not the highest
        // index the program uses.
        size_t ints = prefixsize + 4 + 16 + 30 + 20 + 4 + 8 + 2;  // after the function entry
        cases[8].file[ints] = 1;
        cases[8].file[ints + 1] = 44;
    }
    cases[5].file.resize(3);
    for (const auto& c : cases) {
        std::string l = roundtrip(c.file);
        EXPECT_NE(l.find(c.expect), std::string::npos) << c.what << "\n" << l;
    }
    // nested element references deeper than the decoder follows
    bytes deep = asmok("    end\n");
    imageinfo im = img(deep);
    deep.resize(prefixsize + im.hdrend);
    // A print whose operand is ia:0 indexed by ia:0, 200 levels deep, with i:0 innermost. Each
    // level is 7, 0, 0 and an index count of 1, as in the nested form in OperandForms.
    bytes s = {200, 255, 254};
    for (int i = 0; i < 200; i++) s.insert(s.end(), {7, 0, 0, 1});
    s.insert(s.end(), {6, 0, 0});
    // The stream is built by hand: a four-byte big-endian length with only the low 16 bits set,
    // then the stream.
    deep.insert(deep.end(), {0, 0, uint8_t(s.size() >> 8), uint8_t(s.size())});
    deep.insert(deep.end(), s.begin(), s.end());
    roundtrip(deep);
}

namespace {

// Random but well-formed listings using every statement and operand form.
struct progen {
    // nlabels is the number of L labels in the current program, and addr() picks only from these.
    std::mt19937 rng;
    int nlabels = 0;
    explicit progen(unsigned seed) : rng(seed) {}
    // A number from 0 to n - 1.
    int r(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    std::string text()
    {
        std::string s;
        // Gives 0 to 5 characters with codes 1 to 255, so no generated text holds a NUL byte (a
        // data text with one is an error).
        for (int i = r(6); i > 0; i--) s += char(r(255) + 1);
        return quote(s);
    }
    std::string ref(int depth)
    {
        static const char* vars[] = {"s", "f", "i", "l", "ls", "lf", "li", "ll", "tf", "ts", "ti"};
        static const char* arrs[] = {"fa", "sa", "ia", "la", "lfa", "lsa", "lia", "lla"};
        static const int odd[] = {9, 13, 40, 100, 250};
        // Below depth 2 all eleven forms can be chosen. Deeper down only the first seven are used,
        // which have no array indexes or function arguments, so recursion always ends.
        switch (r(depth > 1 ? 7 : 11)) {
            case 0:
                return std::to_string(r(200) - 100);
            case 1:
                return std::to_string(r(100000) - 50000) + "&";
            case 2:
                return std::to_string(r(1000)) + "." + std::to_string(r(100));
            case 3:
                return text();
            case 4:
            case 5:
                return std::string(vars[r(11)]) + ":" + std::to_string(r(20));
            case 6:
                return "ref:" + std::to_string(odd[r(5)]) + ":" + std::to_string(r(300));
            case 7:
            case 8: {
                std::string o = std::string(arrs[r(8)]) + ":" + std::to_string(r(6)) + "(";
                for (int k = r(3); k >= 0; k--) o += ref(depth + 1) + (k ? ", " : "");
                return o + ")";
            }
            // A function number from 0 to 121 whose table entry has a non-negative argument count,
            // filled with that many arguments.
            case 9: {
                int id;
                do id = r(122);
                while (functable[id].nargs < 0);
                std::string o = std::string("fn:") + functable[id].name;
                if (functable[id].nargs == 0) return r(2) ? o : o + "()";
                o += "(";
                for (int k = 0; k < functable[id].nargs; k++) o += (k ? ", " : "") + ref(depth + 1);
                return o + ")";
            }
            default:
                return "fn:80(" + ref(depth + 1) + ", " + ref(depth + 1) + ")";
        }
    }
    // What a written reference delivers: 's' text, 'n' a number, 'c' a
    // constant, literal or function (both kinds), '?' unknown (ref:T:N).
    static char kindof(const std::string& o)
    {
        // Text literals, numbers, and any function result count as constants, so fit never gives
        // one where a variable is required.
        if (o[0] == '"') return 'c';
        if (o[0] == '-' || std::isdigit(static_cast<unsigned char>(o[0]))) return 'c';
        if (o.rfind("ref:", 0) == 0) return '?';
        if (o.rfind("fn:", 0) == 0) return 'c';
        int t = prefixtype(o.substr(0, o.find(':')));
        return isstringtype(t, 0) ? 's' : 'n';
    }
    static bool isstr(const std::string& o)
    {
        if (o[0] == '"') return true;
        // Function numbers 100 and up are taken to give text.
        if (o.rfind("fn:", 0) == 0) return funcbyname(o.substr(3, o.find('(') - 3)) >= 100;
        return kindof(o) == 's';
    }
    // A reference fit for layout letter want: 's' text, 'n' a number, 'v' a
    // variable, 'g' anything; 'S' and 'N' a string or numeric variable.
    std::string fit(char want)
    {
        // Draws references until one fits. A ref:T:N form is taken for any request, because its
        // kind cannot be told from the text.
        for (;;) {
            std::string o = ref(0);
            char k = kindof(o);
            if (k == '?' || want == 'g') return o;
            bool str = isstr(o);
            if ((want == 's' && str) || (want == 'n' && !str)) return o;
            if (k != 'c' && (want == 'v' || (want == 'S' && str) || (want == 'N' && !str)))
                return o;
        }
    }
    std::string operand(char want = 'g')
    {
        if (r(2)) return fit(want);
        std::string o = "[";
        // About one block in eight starts with an explicit "!N".
        if (!r(8)) o += "!" + std::to_string(r(254)) + " ";
        for (int k = r(3); k >= 0; k--) {
            const exprop& e = exprops[r(14)];
            // Mode .i in two cases out of three, otherwise .f or .m9 with equal chance.
            o += std::string(e.name) +
                 (r(3)   ? ".i "
                  : r(2) ? ".f "
                         : ".m9 ") +
                 std::to_string(r(20)) + ", " + ref(0) + ", " + ref(0) + (k ? "; " : "");
        }
        return o + "] " + fit(want);
    }
    std::string addr() { return "L" + std::to_string(r(nlabels)); }
    std::string statement()
    {
        int c;
        // Draws statement codes from 0 to 252 until one has a name.
        do c = r(253);
        while (!stmttable[c].name);
        const char* lay = stmttable[c].layout;
        std::string o = std::string("    ") + stmttable[c].name;
        switch (lay[0]) {
            case 'H': {
                int form = r(4);
                o += " " + std::to_string(form);
                if (form == 1 || form == 2) o += ", " + addr() + ", " + operand('n');
                return o;
            }
            case 'F': {
                int form = r(4);
                o += " " + std::to_string(form) + ", " + addr();
                if (form == 1 || form == 2) o += ", " + operand('n');
                return o;
            }
            // Always calls S0, which program() defines with two parameters, so a call target
            // always exists.
            case 'C':
                return "    call S0, " + operand() + ", " + operand();
            case 'D': {
                o += " " + std::to_string(r(80)) + ", " + std::to_string(r(9));
                for (int k = r(3); k >= 0; k--) o += ", " + operand('n');
                return o;
            }
            case 'T':
                return o + " " + text();
        }
        // An assignment whose source is a string gets a string variable as destination, and a
        // number gets a numeric one, so assembly does not reject it.
        if (!std::strcmp(lay, "gv")) {  // assignment: source and destination of one kind
            bool str = r(2);
            return o + " " + operand(str ? 's' : 'n') + ", " + operand(str ? 'S' : 'N');
        }
        for (const char* l = lay; *l; l++) {
            o += l == lay ? " " : ", ";
            switch (*l) {
                case 'b':
                    o += std::to_string(r(256));
                    break;
                case 'w':
                    o += std::to_string(r(65536));
                    break;
                case 'a':
                    o += addr();
                    break;
                // An 'r' letter takes a numeric variable reference, never an expression block.
                case 'r':
                    o += fit('N');
                    break;
                case 'i':
                    o += operand('n');
                    break;
                default:
                    o += operand(*l);
                    break;
            }
        }
        return o;
    }
    std::string program()
    {
        // 5 to 34 statements, each after its own label L0, L1 and so on, so every address that
        // addr() picks is defined.
        int n = 5 + r(30);
        nlabels = n;
        std::string o;
        if (r(2)) o += ".title " + text() + "\n";
        if (r(2)) o += ".window 2 2 79 24\n.cell 8 16\n.common int=2 string=1\n";
        o += ".func 0 F0 67\n";
        for (int i = 0; i < n; i++) o += "L" + std::to_string(i) + ":\n" + statement() + "\n";
        // A fixed tail that defines S0 and F0, whatever statements were drawn.
        o += "    call S0, 1, 2\n"
             "    end\n"
             "F0: function FE, params=(lf:1, li:0)\n"
             "    let [add.f 0, lf:1, li:0] tf:0, lf:0\n"
             "    endfunc\n"
             "FE:\n"
             "S0: sub SE, params=(li:0, ls:0)\n"
             "    endsub\n"
             "SE:\n";
        return o;
    }
};

// The statement walk of the runtime's error report against the listing:
// its units cover the stream in order, each statement line of the listing
// is one unit with the line's mnemonic, each `.bytes` line a run of one-byte
// units that do not decode.
void walkmatcheslisting(const bytes& f)
{
    // Files too short, or whose image is incomplete, are left unchecked here, since roundtrip
    // already covers them.
    if (f.size() < prefixsize) return;
    imageinfo im = parseimage(f.data() + prefixsize, f.size() - prefixsize);
    if (!im.complete) return;
    // The units have to tile the stream with no gap or overlap, each one non-empty and ending
    // inside the stream.
    std::vector<stmtspan> spans = walkstatements(im.stream, im.funcaddr);
    uint32_t at = 0;
    for (const stmtspan& s : spans) {
        ASSERT_EQ(s.pos, at);
        ASSERT_GT(s.end, s.pos);
        ASSERT_LE(s.end, im.stream.size());
        at = s.end;
    }
    ASSERT_EQ(at, im.stream.size());
    std::vector<listedline> lines = statementlines(f);
    size_t k = 0;
    for (const listedline& l : lines) {
        // A listed entry may include label lines before its statement. Searching back from the
        // second-last character finds the start of its last line.
        size_t nl = l.text.rfind('\n', l.text.size() - 2);
        std::string line = l.text.substr(nl == std::string::npos ? 0 : nl + 1);
        ASSERT_LT(k, spans.size()) << line;
        ASSERT_EQ(spans[k].pos, l.pos) << line;
        // A .bytes line covers only units that do not decode (code -1), and the last of these must
        // end where the line does.
        if (line.rfind("    .bytes ", 0) == 0) {
            for (; k < spans.size() && spans[k].pos < l.end; k++)
                ASSERT_EQ(spans[k].code, -1) << line;
            ASSERT_EQ(spans[k - 1].end, l.end) << line;
            continue;
        }
        ASSERT_EQ(spans[k].end, l.end) << line;
        const char* name = statementname(spans[k]);
        ASSERT_TRUE(name) << line;
        EXPECT_EQ(line.rfind("    " + std::string(name) + " ", 0), 0u) << line;
        k++;
    }
    // When the listing shows statements, all units must have been matched.
    if (!lines.empty()) {
        EXPECT_EQ(k, spans.size());
    }
}

}  // namespace

TEST(Disassembler, RandomProgramsDecodeFully)
{
    progen g(12345);
    for (int i = 0; i < 300; i++) {
        std::string src = g.program();
        bytes f = asmok(src);
        // asmok has already recorded why the source failed, and the remaining programs would not
        // add anything.
        if (f.empty()) break;
        std::string l = roundtrip(f);
        walkmatcheslisting(f);
        ASSERT_FALSE(hasraw(l)) << src << "\n----\n" << l;
        // The programs are well formed, so every byte must decode into named statements.
        ASSERT_EQ(l.find(".bytes"), std::string::npos) << src << "\n----\n" << l;
    }
}

TEST(Disassembler, HostileFilesRoundTrip)
{
    std::mt19937 rng(777);
    auto r = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
    progen g(99);
    // mutated programs
    for (int i = 0; i < 200; i++) {
        bytes f = asmok(g.program());
        for (int k = int(r(8)) + 1; k > 0; k--) {
            // Every mutation lands after the prefix, so it hits the header, pools or stream.
            size_t at = prefixsize + r(f.size() - prefixsize);
            switch (r(3)) {
                case 0:
                    f[at] = uint8_t(r(256));
                    break;
                case 1:
                    f.insert(f.begin() + long(at), uint8_t(r(256)));
                    break;
                default:
                    f.erase(f.begin() + long(at));
                    break;
            }
        }
        roundtrip(f);
        walkmatcheslisting(f);
    }
    // every truncation of a small program
    bytes small = asmok(
        ".func 0 fn0 3\n    print \"x\"\n    data \"1,2\"\n    let [add.f 0, f:1, 2.5] tf:0, f:1\n"
        "fn0: function e, params=()\n    endfunc\ne:\n");
    // Truncations start two bytes short of the prefix and include every cut into header, pools and
    // stream.
    for (size_t n = prefixsize - 2; n < small.size(); n++) {
        roundtrip(bytes(small.begin(), small.begin() + long(n)));
        walkmatcheslisting(bytes(small.begin(), small.begin() + long(n)));
    }
    // plain noise, some of it shaped like an image
    for (int i = 0; i < 100; i++) {
        bytes f(prefixsize + r(600), 0);
        // One byte in four is drawn from 0 to 7, and the rest from 0 to 255.
        for (size_t k = prefixsize; k < f.size(); k++) f[k] = uint8_t(r(4) ? r(256) : r(8));
        roundtrip(f);
        walkmatcheslisting(f);
    }
}

// The statement an error position names: the one that ends there (an error
// is reported at the next byte to read), else the one holding the byte; a
// stream cut anywhere is walked without reading past its end.
TEST(StatementWalk, ErrorPositions)
{
    bytes f = asmok(
        ".func 0 fn0 3\n    call s, 2\n    print \"x\"\n    .bytes 9\n    end\n"
        "fn0: function e, params=()\n    endfunc\ne:\n"
        "s: sub t, params=(li:0)\n    endsub\nt:\n");
    imageinfo im = img(f);
    std::vector<stmtspan> spans = walkstatements(im.stream, im.funcaddr);
    // call, print, the undecodable byte 9, end, and the function and sub with their ends: eight
    // units.
    ASSERT_EQ(spans.size(), 8u);
    // The .bytes unit has no statement name.
    const char* names[] = {"call", "print", nullptr, "end", "function", "endfunc", "sub", "endsub"};
    for (size_t i = 0; i < spans.size(); i++) {
        const char* n = statementname(spans[i]);
        EXPECT_EQ(n ? std::string(n) : "-", names[i] ? names[i] : "-") << i;
    }
    // An error at the stream's length is blamed on the last statement, which ends there, but no
    // statement holds that byte. Positions beyond it match neither.
    const uint32_t len = uint32_t(im.stream.size());
    const struct {
        uint32_t pos;
        int fails, holds;  // indexes into spans, -1 for none
    } cases[] = {
        {0, 0, 0},
        {1, 0, 0},
        {spans[1].pos, 0, 1},
        {spans[1].pos + 1, 1, 1},
        {spans[1].end - 1, 1, 1},
        {spans[2].pos, 1, 2},
        {spans[3].pos, 2, 3},
        {len, 7, -1},
        {len + 1, -1, -1},
        {70000, -1, -1},
    };
    for (const auto& c : cases) {
        // failingstatement prefers the unit that ends at pos over the one holding it. At position
        // 0 nothing ends, so both answers are unit 0.
        const stmtspan* fs = failingstatement(spans, c.pos);
        const stmtspan* hs = statementholding(spans, c.pos);
        EXPECT_EQ(fs ? int(fs - spans.data()) : -1, c.fails) << c.pos;
        EXPECT_EQ(hs ? int(hs - spans.data()) : -1, c.holds) << c.pos;
    }
    // An empty walk yields no statement, not an out-of-range one.
    EXPECT_EQ(failingstatement({}, 0), nullptr);
    // Every prefix of the stream, including the empty one, is walked into units that stay within
    // the cut and cover it exactly.
    for (size_t n = 0; n <= im.stream.size(); n++) {
        bytes cut(im.stream.begin(), im.stream.begin() + long(n));
        std::vector<stmtspan> s = walkstatements(cut, im.funcaddr);
        uint32_t at = 0;
        for (const stmtspan& u : s) {
            ASSERT_EQ(u.pos, at);
            ASSERT_LE(u.end, n);
            at = u.end;
        }
        EXPECT_EQ(at, n);
    }
}
