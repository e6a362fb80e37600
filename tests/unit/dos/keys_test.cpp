// The key script language, the PC key codes, the keyboard buffer and the
// command line of kkl150.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "dos/hostopts.h"
#include "pc/frontend.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"

namespace {

// Parses a key-only script into its words and returns them. A parse failure is recorded as a
// non-fatal failure that shows the script and the parser's message, and whatever the vector holds
// by then is still returned.
std::vector<uint16_t> keys(const std::string& s)
{
    std::vector<uint16_t> k;
    std::string err;
    // This is EXPECT_TRUE rather than ASSERT_TRUE because gtest's ASSERT macros return void, and
    // that cannot compile in a function that returns a vector.
    EXPECT_TRUE(parsekeyscript(s, &k, &err)) << s << ": " << err;
    return k;
}

TEST(KeyScript, PlainAndNamedKeys)
{
    // Each case pairs a script with the words it must produce. A word holds the scan code in its
    // high byte and the character in its low byte: 0x1E61 is scan 0x1E with 'a' (0x61). Named keys
    // without a character have a zero low byte, and the é case has a zero high byte.
    struct {
        const char* script;
        std::vector<uint16_t> want;
    } cases[] = {
        {"aZ1", {0x1E61, 0x2C5A, 0x0231}},
        {"{Enter}{Tab}{Esc}{Backspace}", {0x1C0D, 0x0F09, 0x011B, 0x0E08}},
        {"{Left}{Right}{Up}{Down}", {0x4B00, 0x4D00, 0x4800, 0x5000}},
        {"{Home}{End}{PgUp}{PgDn}{Insert}{Delete}",
         {0x4700, 0x4F00, 0x4900, 0x5100, 0x5200, 0x5300}},
        {"{F1}{F10}{F11}{F12}", {0x3B00, 0x4400, 0x8500, 0x8600}},
        {"{Alt+X}{alt+f}{Ctrl+C}{Ctrl+a}", {0x2D00, 0x2100, 0x2E03, 0x1E01}},
        {"{{}x}", {0x1A7B, 0x2D78, 0x1B7D}},
        {"a\nb\r\nc\r", {0x1E61, 0x1C0D, 0x3062, 0x1C0D, 0x2E63, 0x1C0D}},
        {"\xc3\xa9\xe2\x96\x88", {0x0082, 0x00DB}},  // é and a full block, no scan code
        {"{Shift+F1}{Ctrl+F2}{Alt+F3}{Alt+1}", {0x5400, 0x5F00, 0x6A00, 0x7800}},
        // Other spellings, in any case.
        {"{Escape}{Return}{Space}{BS}", {0x011B, 0x1C0D, 0x3920, 0x0E08}},
        {"{PageUp}{PageDown}{Del}{Ins}", {0x4900, 0x5100, 0x5300, 0x5200}},
        {"{ESCAPE}{return}{pagedown}{bs}", {0x011B, 0x1C0D, 0x5100, 0x0E08}},
        {"{Shift+Tab}{Alt+Enter}{Ctrl+Break}{ctrl+break}", {0x0F00, 0x1C00, 0x0000, 0x0000}},
        {"{Shift+F10}{shift+f11}{Shift+F12}", {0x5D00, 0x8700, 0x8800}},
        {"{Ctrl+Return}{Ctrl+PageUp}{Ctrl+Left}", {0x1C0A, 0x8400, 0x7300}},
    };
    // The vectors are compared whole, so an extra or missing word fails as well as a wrong one.
    // The script is printed to show which case broke.
    for (auto& c : cases) EXPECT_EQ(c.want, keys(c.script)) << c.script;
}

// The name list must agree with the parser: every listed name has to parse inside braces, and
// nearestkeyname of an exact name has to return that name unchanged.
TEST(KeyScript, EveryListedNameIsAcceptedAndSuggestsItself)
{
    std::vector<std::string> names = keyscriptnames();
    for (const std::string& n : names) {
        std::vector<uint16_t> k;
        std::string err;
        EXPECT_TRUE(parsekeyscript("{" + n + "}", &k, &err)) << n << ": " << err;
        EXPECT_EQ(n, nearestkeyname(n));
    }
    // The alternative spellings must also appear in the list, so that suggestions can point to
    // them.
    for (const char* n : {"Escape", "Return", "Space", "PageUp", "PageDown", "BS", "Del", "Ins",
                          "Shift+Tab", "Shift+F1", "Shift+F12", "Ctrl+Break", "Alt+Enter"})
        EXPECT_NE(names.end(), std::find(names.begin(), names.end(), n)) << n;
}

// Positions are 1-based and give the character where the bad item starts. In "hello world{Escpe}",
// "hello" fills 1–5, the space is 6, "world" is 7–11, so the brace is 12. The two é characters
// take four bytes but count as two, so "{retrun}" starts at 3. A line end or a new '{' ends a name
// before its '}', which makes "{Tab" unclosed even though a '}' follows later.
TEST(KeyScript, MistakesNameTheirPositionAndTheNearestName)
{
    struct {
        std::string script;
        const char* message;
    } cases[] = {
        {"hello world{Escpe}",
         "unknown key name {Escpe} at position 12 of the key script (did you mean {Escape}?)"},
        // Positions count characters, not bytes.
        {"\xc3\xa9\xc3\xa9{retrun}",
         "unknown key name {retrun} at position 3 of the key script (did you mean {Return}?)"},
        {"{Shift+Tba}",
         "unknown key name {Shift+Tba} at position 1 of the key script (did you mean "
         "{Shift+Tab}?)"},
        {"{Ctrl+Brk}",
         "unknown key name {Ctrl+Brk} at position 1 of the key script (did you mean "
         "{Ctrl+Break}?)"},
        {"x{PgeDown}",
         "unknown key name {PgeDown} at position 2 of the key script (did you mean {PageDown}?)"},
        {"{Enter", "key name {Enter at position 1 of the key script has no closing }"},
        {"ab{Enter{Tab}", "key name {Enter at position 3 of the key script has no closing }"},
        {"a\n{Tab\n}", "key name {Tab at position 3 of the key script has no closing }"},
        {"{}", "empty key name {} at position 1 of the key script (a brace itself is written {{})"},
        {"ab\xff", "the character at position 3 of the key script has no PC code"},
        // A zero byte would be a Ctrl-Break, which has its name.
        {std::string("a\0", 2), "the character at position 2 of the key script has no PC code"},
    };
    // Each case must fail and produce exactly the listed message.
    for (auto& c : cases) {
        std::vector<uint16_t> k;
        std::string err;
        EXPECT_FALSE(parsekeyscript(c.script, &k, &err)) << c.script;
        EXPECT_EQ(c.message, err);
    }
}

// The script parses to 'a', a zero word for Ctrl+Break, and 'b'. The break is raised only when
// reading reaches it, and it is never delivered as a key.
TEST(Keyboard, ScriptedCtrlBreakRaisesTheBreakWhenItsTurnComes)
{
    // Starts from an empty keyboard so that keys left by earlier tests cannot be read here.
    kbreset();
    // The flag is global, so it is cleared here; otherwise the check that follows could see a
    // break from elsewhere.
    pcbreakflag = 0;
    kbsetscript(keys("a{Ctrl+Break}b"));
    uint16_t k = 0;
    ASSERT_TRUE(kbpeek(&k));
    EXPECT_EQ(0, pcbreakflag);  // not yet: the program has not reached it
    EXPECT_EQ(0x1E61, kbread());
    EXPECT_FALSE(kbpeek(&k));  // the break takes the place of a key
    EXPECT_EQ(1, pcbreakflag);
    // Cleared again after the break was seen, so that reading 'b' can be checked on its own.
    pcbreakflag = 0;
    EXPECT_EQ(0x3062, kbread());
    // Resets at the end so that no scripted keys are carried into later tests.
    kbreset();
}

TEST(KeyScript, MalformedScriptsAreRejected)
{
    // Each bad input must fail with a non-empty message: an unclosed name, an unknown name, F13
    // beyond the known keys, a modifier without a key, empty braces, two modifiers, and a byte
    // with no PC code.
    for (const char* bad : {"{Enter", "{Nope}", "{F13}", "{Alt+}", "{}", "{Ctrl+Alt+Q}", "\xff"}) {
        std::vector<uint16_t> k;
        std::string err;
        EXPECT_FALSE(parsekeyscript(bad, &k, &err)) << bad;
        EXPECT_FALSE(err.empty());
    }
}

// Twenty keys are pushed into a buffer that holds fifteen. The last five are dropped, so reads
// give 1 through 15 and then 0 once the buffer is empty.
TEST(Keyboard, BufferHoldsFifteenKeysAndFeedsTheScriptOneAtATime)
{
    kbreset();
    for (int i = 0; i < 20; ++i) kbpush(static_cast<uint16_t>(i + 1));
    EXPECT_EQ(0, kbroom());
    uint16_t k = 0;
    ASSERT_TRUE(kbpeek(&k));
    EXPECT_EQ(1, k);
    for (int i = 1; i <= 15; ++i) EXPECT_EQ(i, kbread());
    EXPECT_EQ(0, kbread());
    kbsetscript({7, 8});
    // Scripted keys are fed one at a time from outside the buffer, so they take none of its room.
    EXPECT_EQ(kbcapacity, kbroom());  // scripted keys wait outside the buffer
    EXPECT_EQ(7, kbread());
    // The script still holds 8 after 7 has been read.
    EXPECT_TRUE(kbscriptpending());
    EXPECT_EQ(8, kbread());
    // Peek fails once both the script and the buffer are empty.
    EXPECT_FALSE(kbpeek(&k));
}

// The script is parsed into scriptitems rather than words. Click becomes a press and a release,
// DoubleClick becomes two such pairs, RightClick becomes a right press and a right release, and
// Move and Wait become one item each. Coordinates are stored as written, even when negative or far
// off the screen. Names ignore case, and a space may follow the comma.
TEST(KeyScript, MouseEventsAndPauses)
{
    std::vector<scriptitem> items;
    std::string err;
    ASSERT_TRUE(parsekeyscript(
        "a{Move 8,16}{click 0, 0}{DoubleClick 639,199}{RightClick -5,99999}{Wait 3}b", &items,
        &err))
        << err;
    struct {
        uint8_t kind;
        int32_t x, y;
    } want[] = {
        {SI_KEY, 0, 0},
        {SI_MOVE, 8, 16},
        {SI_PRESS, 0, 0},
        {SI_RELEASE, 0, 0},
        {SI_PRESS, 639, 199},
        {SI_RELEASE, 639, 199},
        {SI_PRESS, 639, 199},
        {SI_RELEASE, 639, 199},
        {SI_RIGHTPRESS, -5, 99999},
        {SI_RIGHTRELEASE, -5, 99999},
        {SI_WAIT, 0, 0},
        {SI_KEY, 0, 0},
    };
    // 12 items in all: 'a', the move, 2 for the click, 4 for the double click, 2 for the right
    // click, the wait, and 'b'.
    ASSERT_EQ(std::size(want), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(want[i].kind, items[i].kind) << i;
        EXPECT_EQ(want[i].x, items[i].x) << i;
        EXPECT_EQ(want[i].y, items[i].y) << i;
    }
    // Item 10 is the Wait, and its tick count is carried in code.
    EXPECT_EQ(3, items[10].code);

    // Mouse items need exactly two whole numbers, and Wait needs a number from 0 to 65535. For an
    // unknown mouse name, the suggestion is the item's template with x,y.
    struct {
        const char* script;
        const char* message;
    } bad[] = {
        {"{Click 1}", "{Click x,y} needs two whole numbers at position 1 of the key script"},
        {"x{Move 1,2,3}", "{Move x,y} needs two whole numbers at position 2 of the key script"},
        {"{Wait -1}",
         "{Wait n} needs a whole number of ticks from 0 to 65535 at position 1 of the key script"},
        {"{Wait 70000}",
         "{Wait n} needs a whole number of ticks from 0 to 65535 at position 1 of the key script"},
        {"{Clik 3,4}",
         "unknown key name {Clik 3,4} at position 1 of the key script (did you mean {Click x,y}?)"},
    };
    for (auto& c : bad) {
        std::vector<scriptitem> it;
        std::string e;
        EXPECT_FALSE(parsekeyscript(c.script, &it, &e)) << c.script;
        EXPECT_EQ(c.message, e);
    }
    std::vector<uint16_t> k;
    // The word-only form of parsekeyscript cannot hold mouse items, so it rejects them.
    EXPECT_FALSE(parsekeyscript("{Click 1,1}", &k, &err));  // a key-only script has no place for it
}

// A mouse event at the head of the script holds back the keys after it
// until the mouse is read; each read takes one event.
TEST(Keyboard, MouseEventsWaitForAReadAndKeysForThem)
{
    kbreset();
    mouseclear();
    // Resets the mouse with a 640 by 200 range, which the coordinates of read events are clamped
    // into.
    mousedriverreset(640, 200);
    std::vector<scriptitem> items;
    std::string err;
    ASSERT_TRUE(parsekeyscript("{Click 800,-3}x", &items, &err));
    kbsetscript(items);
    uint16_t k = 0;
    // The click at the head of the script holds back 'x', so no key is ready yet.
    EXPECT_FALSE(kbpeek(&k));
    ASSERT_TRUE(mouseread());
    EXPECT_EQ(MOUSE_LEFT, mouse.buttons);
    // 800 is clamped to 639, the last column of the 640 range, and -3 is clamped to 0.
    EXPECT_EQ(639, mouse.x);  // clamped into the range
    EXPECT_EQ(0, mouse.y);
    EXPECT_FALSE(kbpeek(&k));
    ASSERT_TRUE(mouseread());
    EXPECT_EQ(0, mouse.buttons);
    // The click's two events have both been read, and only then does 'x' become readable.
    EXPECT_FALSE(mouseread());
    EXPECT_EQ(0x2D78, kbread());
    // Events from a window come before the script's, moves in a row collapse.
    mousefeed(SI_MOVE, 1, 1);
    mousefeed(SI_MOVE, 2, 2);
    mousefeed(SI_RIGHTPRESS, 3, 3);
    ASSERT_TRUE(mouseread());
    EXPECT_EQ(2, mouse.x);
    ASSERT_TRUE(mouseread());
    EXPECT_EQ(MOUSE_RIGHT, mouse.buttons);
    EXPECT_FALSE(mousepending());
    // A program that never switched the mouse on never reads it: its
    // events do not hold back the keys.
    mouseclear();
    items.clear();
    ASSERT_TRUE(parsekeyscript("{Click 1,1}{Move 2,2}y", &items, &err));
    kbsetscript(items);
    EXPECT_EQ(0x1579, kbread());
    // Clears the mouse queue again so that no events are left for later tests.
    mouseclear();
}

// Environment lookup passed to parsecmdline. It returns the value of one of four fixed variables,
// or null for any other name. The map is static, so the returned pointers stay valid after the
// call.
const char* fakeenv(const char* name)
{
    static std::map<std::string, std::string> env = {{"KK_FRONTEND", "headless"},
                                                     {"KK_PRINTER", "env.prn"},
                                                     {"KK_TIMEOUT", "3"},
                                                     {"KK_DRIVE_E", "/srv/e"}};
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
}

// Builds an argv whose pointers point into the strings of args. args is taken by value, so this
// copy outlives the parsecmdline call. No terminating null pointer is added, and argc comes from
// the vector's size.
bool parse(std::vector<std::string> args, kkoptions* o, std::string* err)
{
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return parsecmdline(static_cast<int>(argv.size()), argv.data(), fakeenv, o, err);
}

// --frontend=stream beats KK_FRONTEND, while printer and timeout come from the environment because
// they are not given. --keys takes the next word as its value, --com2 is stored at index 1, and
// the first plain word is the program. Every word after the program, even one that looks like an
// option, goes to args.
TEST(CommandLine, OptionsWinOverTheEnvironment)
{
    kkoptions o;
    std::string err;
    ASSERT_TRUE(parse({"kkl150", "--frontend=stream", "--keys", "ab{Enter}", "--com2=/dev/pts/3",
                       "--drive=d:data", "prog.exe", "A", "--not-an-option"},
                      &o, &err))
        << err;
    EXPECT_EQ("stream", o.frontend);
    EXPECT_EQ("env.prn", o.printer);
    EXPECT_DOUBLE_EQ(3, o.timeout);
    EXPECT_EQ("ab{Enter}", o.keys);
    EXPECT_EQ("/dev/pts/3", o.com[1]);
    EXPECT_EQ("prog.exe", o.program);
    // Drives: the environment's first, then each --drive in order.
    EXPECT_EQ((std::vector<std::pair<char, std::string>>{{'E', "/srv/e"}, {'D', "data"}}),
              o.drives);
    EXPECT_EQ((std::vector<std::string>{"A", "--not-an-option"}), o.args);
}

TEST(CommandLine, BadCommandLines)
{
    // In order: no program, an unknown front end, an unknown option, a negative timeout, an
    // unknown charset, --help with a value, a single-dash option, --keys with no value, a drive
    // without a colon and path, and a drive whose letter is not a letter.
    for (auto args : std::vector<std::vector<std::string>>{{"kkl150"},
                                                           {"kkl150", "--frontend=gtk", "p"},
                                                           {"kkl150", "--bogus", "p"},
                                                           {"kkl150", "--timeout=-1", "p"},
                                                           {"kkl150", "--charset=latin1", "p"},
                                                           {"kkl150", "--help=1"},
                                                           {"kkl150", "-x", "p"},
                                                           {"kkl150", "--keys"},
                                                           {"kkl150", "--drive=D", "p"},
                                                           {"kkl150", "--drive=1:/x", "p"}}) {
        kkoptions o;
        std::string err;
        EXPECT_FALSE(parse(args, &o, &err)) << args.back();
        // Every rejection must also say why.
        EXPECT_FALSE(err.empty());
    }
}

// A bare switch turns fullscreen on. yes, TRUE and 1 also turn it on, 0 and no turn it off, and a
// later switch overrides an earlier one.
TEST(CommandLine, OneSwitchSyntaxEverywhere)
{
    // (arguments, whether fullscreen is on)
    for (const auto& [args, on] : std::vector<std::pair<std::vector<std::string>, bool>>{
             {{"kkl150", "p"}, false},
             {{"kkl150", "--fullscreen", "p"}, true},
             {{"kkl150", "--fullscreen=yes", "p"}, true},
             {{"kkl150", "--fullscreen=TRUE", "p"}, true},
             {{"kkl150", "--fullscreen=1", "p"}, true},
             {{"kkl150", "--fullscreen", "--fullscreen=no", "p"}, false},
             {{"kkl150", "--fullscreen=0", "p"}, false}}) {
        kkoptions o;
        std::string err;
        ASSERT_TRUE(parse(args, &o, &err)) << args[1] << ": " << err;
        EXPECT_EQ(on, o.fullscreen) << args[1];
    }
    kkoptions o;
    std::string err;
    EXPECT_FALSE(parse({"kkl150", "--fullscreen=maybe", "p"}, &o, &err));
    // The message for a value that is neither yes nor no must name the accepted words.
    EXPECT_NE(std::string::npos, err.find("yes or no")) << err;
    // An empty value after '=' is rejected too, not read as no.
    EXPECT_FALSE(parse({"kkl150", "--fullscreen=", "p"}, &o, &err));
}

TEST(CommandLine, MessagesSayWhatAndSuggest)
{
    // (arguments, the message)
    for (const auto& [args, want] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"kkl150", "--frontnd=sdl", "p"},
              "unknown option --frontnd (did you mean --frontend?)"},
             {{"kkl150", "--timout=1", "p"}, "unknown option --timout (did you mean --timeout?)"},
             {{"kkl150", "--keysfile=k", "p"},
              "unknown option --keysfile (did you mean --keys-file?)"},
             {{"kkl150", "--dump=x", "p"}, "unknown option --dump (did you mean --dump-screen?)"},
             {{"kkl150", "-frontend=sdl", "p"},
              "unknown option -frontend=sdl (did you mean --frontend?)"},
             {{"kkl150", "--zzzzzzzz", "p"}, "unknown option --zzzzzzzz"},
             {{"kkl150", "--frontend", "p"}, "--frontend needs a value: --frontend=VALUE"},
             {{"kkl150", "--frontend", "--timeout=1", "p"},
              "--frontend needs a value: --frontend=VALUE"},
             {{"kkl150", "--keys-file"}, "--keys-file needs a value: --keys-file=VALUE"},
             {{"kkl150", "--help=yes"}, "--help takes no value"}}) {
        kkoptions o;
        std::string err;
        EXPECT_FALSE(parse(args, &o, &err)) << args[1];
        EXPECT_EQ(want, err);
    }
    // -h is --help; a value may still come as the next word before the program.
    kkoptions o;
    std::string err;
    ASSERT_TRUE(parse({"kkl150", "-h"}, &o, &err)) << err;
    EXPECT_TRUE(o.help);
    // o is reset so that the help flag from the previous parse cannot carry over. err is simply
    // reused.
    o = kkoptions{};
    ASSERT_TRUE(parse({"kkl150", "--frontend", "stream", "p"}, &o, &err)) << err;
    EXPECT_EQ("stream", o.frontend);
    EXPECT_EQ("p", o.program);
}

TEST(CommandLine, HelpFitsEightyColumns)
{
    std::string_view text = helptext();
    // Walks the text line by line, from each '\n' to the next. The text must end with a line end,
    // and no line may exceed 80 characters.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        ASSERT_NE(std::string_view::npos, end) << "the text ends without a line end";
        EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
        start = end + 1;
    }
}

// Each argument is followed by one space, and spaces inside an argument are kept. The result is
// capped at 128 characters: 200 x's are cut to 128 with no trailing space, while 127 x's leave
// room for the space, which makes exactly 128.
TEST(CommandLine, CommandTextAsTheLauncherBuildsIt)
{
    EXPECT_EQ("", commandtext({}));
    EXPECT_EQ("A B ", commandtext({"A", "B"}));
    EXPECT_EQ("one two words ", commandtext({"one two", "words"}));
    std::string longarg(200, 'x');
    EXPECT_EQ(std::string(128, 'x'), commandtext({longarg}));
    EXPECT_EQ(std::string(127, 'x') + " ", commandtext({std::string(127, 'x')}));
}

}  // namespace
