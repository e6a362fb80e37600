// The click check of buttons: a press is reported once, on its first read;
// a second press within 10 clock ticks of the last one reported (with a
// release between) is a double click.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/buttons.h"
#include "dos/console.h"
#include "dos/controls.h"
#include "host/clock.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"

namespace {

// One push button over the cells of row 1, columns 1 to 5 (key "A"), the
// mouse on in text mode and the key script `script`.
void setup(const std::string& script)
{
    std::vector<scriptitem> items;
    std::string err;
    ASSERT_TRUE(parsekeyscript(script, &items, &err)) << err;
    kbreset();
    mouseclear();
    kbsetscript(items);
    mousedriverreset(640, 200);
    screenmode = 0;
    mousestate = 1;
    mybuttons = {};
    mybuttons[0] = buttonlayout{65, 0, 0, 5, 1, 1, 0, 0, 15, 1, "A"};
    buttoncount = 1;
    olda = offflag = 0;
}

// Leaves the mouse off and the table empty for whatever runs next.
struct ButtonCheck : ::testing::Test {
    void TearDown() override
    {
        kbreset();
        mouseclear();
        mousestate = 0;
        mybuttons = {};
        buttoncount = 0;
    }
};

struct check {
    int key;          // what buttoncheck(0) reports
    int doubleclick;  // and the flag after it
};

// Calls buttoncheck(0) once per expected row.
void expectchecks(const std::vector<check>& want)
{
    for (size_t i = 0; i < want.size(); ++i) {
        int key = buttoncheck(0);
        EXPECT_EQ(want[i].key, key) << "check " << i;
        EXPECT_EQ(want[i].doubleclick, doubleclick) << "check " << i;
    }
}

TEST_F(ButtonCheck, PressReportedOnceUntilReleasedOrRearmed)
{
    setup("{Press 8,0}");
    expectchecks({{65, 0}, {0, 0}, {0, 0}});
    buttoncheck(1);
    expectchecks({{65, 0}, {0, 0}});
}

TEST_F(ButtonCheck, PressesOutsideOrOnAFrameGiveNothing)
{
    setup("{Click 40,0}{Click 8,8}{Click 8,0}");
    mybuttons[1] = buttonlayout{66, 0, 1, 5, 3, 8, 0, 0, 15, 1, ""};  // a kind 8 frame below
    buttoncount = 2;
    // Every press counts towards a double click, on a button or not.
    expectchecks({{0, 0}, {0, 0}, {0, 1}, {0, 0}, {65, 1}});
}

TEST_F(ButtonCheck, ExtendedKeysAreDeliveredAsScanCodes)
{
    setup("{Click 8,0}");
    mybuttons[0].kbchar = 1072;
    EXPECT_EQ(0x4800, buttoncheck(0));
}

TEST_F(ButtonCheck, DoubleClickInsideTheTickWindow)
{
    setup("{DoubleClick 8,0}");
    expectchecks({{65, 0}, {0, 0}, {65, 1}, {0, 0}});
}

TEST_F(ButtonCheck, TwoClicksFurtherApartAreNoDoubleClick)
{
    setup("{Click 8,0}{Wait 12}{Click 8,0}");
    expectchecks({{65, 0}, {0, 0}});
    // The pause holds the second click back for 12 ticks.
    const uint32_t start = biosticks();
    int key = 0;
    while (key == 0 && biosticks() - start < 40) key = buttoncheck(0);
    EXPECT_EQ(65, key);
    EXPECT_EQ(0, doubleclick);
}

TEST_F(ButtonCheck, NothingWithTheMouseOffOrNoButtons)
{
    setup("{Click 8,0}");
    mousestate = 0;
    EXPECT_EQ(0, buttoncheck(0));
    mousestate = 1;
    buttoncount = 0;
    EXPECT_EQ(0, buttoncheck(0));
    EXPECT_TRUE(mousepending());  // neither read the mouse
}

}  // namespace
