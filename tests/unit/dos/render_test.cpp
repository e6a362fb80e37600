// The picture of the screen that the window, the terminal and --screenshot
// show: text or graphics mode, the palette, the monitor's proportions, and
// the stamp that tells the front ends when to draw again.
#include <gtest/gtest.h>

#include <vector>

#include "pc/graph.h"
#include "pc/render.h"
#include "pc/video.h"

namespace {

struct RenderTest : ::testing::Test {
    void SetUp() override
    {
        closegraph();
        videoreset();
    }
    void TearDown() override { closegraph(); }
};

TEST_F(RenderTest, SurfacesThroughTheColourTable)
{
    uint32_t colours[16];
    for (uint32_t i = 0; i < 16; ++i) colours[i] = 0x010203 * (i + 1);
    surface s;
    surfaceinit(s, 5, 3, 0xF);
    for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = static_cast<uint8_t>(i % 16);
    std::vector<uint32_t> out;
    rendersurface(s, colours, out);
    ASSERT_EQ(out.size(), 15u);
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], colours[i % 16]) << i;

    // A wider index never reads past the 16 colours.
    surface wide;
    surfaceinit(wide, 2, 1, 0xFF);
    wide.pixels = {0x1F, 0xF3};
    rendersurface(wide, colours, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{colours[0xF], colours[3]}));
}

TEST_F(RenderTest, ShownHeightKeepsTheMonitorsProportions)
{
    struct {
        int w, h, shown;
    } cases[] = {
        {640, 200, 400}, {640, 350, 480}, {640, 480, 480}, {640, 400, 400}, {800, 600, 600},
    };
    for (auto& c : cases) EXPECT_EQ(showheightof(c.w, c.h), c.shown) << c.w << "x" << c.h;
}

TEST_F(RenderTest, ScreenIsTheTextOrTheOpenModeInItsPalette)
{
    screenpicture pic;
    renderscreen(pic, true, false);
    EXPECT_FALSE(pic.graphics);
    EXPECT_EQ(pic.width, textpixelw);
    EXPECT_EQ(pic.height, textpixelh);
    EXPECT_EQ(pic.showheight, textpixelh);
    std::vector<uint32_t> text;
    rendertext(text, true, false);
    EXPECT_EQ(pic.pixels, text);

    struct {
        int driver, mode, w, h, shown;
    } modes[] = {
        {GR_VGA, VGAHI, 640, 480, 480},
        {GR_VGA, VGAMED, 640, 350, 480},
        {GR_VGA, VGALO, 640, 200, 400},
        {GR_CGA, CGAHI, 640, 200, 400},
    };
    for (auto& m : modes) {
        ASSERT_TRUE(initgraph(m.driver, m.mode));
        putpixel(0, 0, 1);
        putpixel(m.w - 1, m.h - 1, 15);
        setpalette(1, 4);  // another colour for index 1
        renderscreen(pic, true, true);
        EXPECT_TRUE(pic.graphics);
        ASSERT_EQ(pic.width, m.w);
        ASSERT_EQ(pic.height, m.h);
        EXPECT_EQ(pic.showheight, m.shown);
        uint32_t colours[16];
        graphcolours(colours);
        ASSERT_EQ(pic.pixels.size(), static_cast<size_t>(m.w) * m.h);
        for (size_t i = 0; i < pic.pixels.size(); ++i)
            ASSERT_EQ(pic.pixels[i], colours[pcgraph.screen.pixels[i]]) << i;
        EXPECT_NE(pic.pixels[0], pic.pixels[1]);
        std::vector<uint32_t> g;
        rendergraphics(g);
        EXPECT_EQ(g, pic.pixels);
    }
}

TEST_F(RenderTest, StampChangesWithEveryVisibleChange)
{
    screenstamp text = screennow(true);
    EXPECT_EQ(screennow(true), text);
    EXPECT_NE(screennow(false), text);  // blinking characters change phase
    videowritechar('A', 7, 1);
    screenstamp written = screennow(true);
    EXPECT_NE(written, text);

    ASSERT_TRUE(initgraph(GR_VGA, VGAHI));
    screenstamp g = screennow(true);
    EXPECT_NE(g, written);
    EXPECT_EQ(screennow(false), g);  // no blinking in graphics modes
    putpixel(3, 3, 2);
    screenstamp drawn = screennow(true);
    EXPECT_NE(drawn, g);
    setpalette(2, 9);
    EXPECT_NE(screennow(true), drawn);
    // A fresh framebuffer of the same mode, drawn as often as the last one,
    // is still a new picture.
    screenstamp before = screennow(true);
    closegraph();
    EXPECT_FALSE(screennow(true).graphics);
    ASSERT_TRUE(initgraph(GR_VGA, VGAHI));
    putpixel(3, 3, 2);
    setpalette(2, 9);
    EXPECT_NE(screennow(true), before);
}

}  // namespace
