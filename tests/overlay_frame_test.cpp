/*
 * Checks how a frame collects the boxes to be painted, typically an erase run followed by a
 * reading, and what area they take up. Boxes go in by paint order: a later box that covers an
 * earlier one replaces it, otherwise both stay. Bounds encloses the boxes kept, and CoversBounds
 * tells whether they fill that rectangle without a gap.
 */
#include <gtest/gtest.h>

#include "app/OverlayFrame.h"

namespace marlune {
namespace {

// Top 7 and height 15 are fixed, so the boxes differ in place and size only horizontally.
OverlayBox Box(int left, int width, const char* text, Colour fg = Rgb(0, 255, 0), Colour bg = Rgb(0, 0, 0))
{
    return {{left, 7, width, 15}, text, fg, bg};
}

TEST(OverlayFrameTest, ReadingWiderThanTheEraseHidesIt)
{
    OverlayFrame frame;
    frame.Add(Box(937, 60, "00000", Rgb(0, 0, 0), Rgb(0, 0, 0)));
    frame.Add(Box(937, 80, "C:` 9 mb"));
    ASSERT_EQ(frame.Boxes().size(), 1u);
    EXPECT_EQ(frame.Boxes().front().text, "C:` 9 mb");
    EXPECT_EQ(frame.Bounds(), (OverlayRect{937, 7, 80, 15}));
    EXPECT_TRUE(frame.CoversBounds());
}

TEST(OverlayFrameTest, WiderEraseStaysBesideTheReading)
{
    OverlayFrame frame;
    frame.Add(Box(937, 120, "0000000000", Rgb(0, 0, 0), Rgb(0, 0, 0)));
    frame.Add(Box(937, 80, "C:` 9 mb"));
    ASSERT_EQ(frame.Boxes().size(), 2u);
    EXPECT_FALSE(frame.Boxes().front().TextVisible());  // zeros in their own background
    EXPECT_TRUE(frame.Boxes().back().TextVisible());
    // The erase reaches 1057 and the reading 1017, so the erase still supplies the last 40 pixels.
    EXPECT_EQ(frame.Bounds(), (OverlayRect{937, 7, 120, 15}));
    EXPECT_TRUE(frame.CoversBounds());
}

TEST(OverlayFrameTest, BoxesApartLeaveAGapAndEmptyOnesAreDropped)
{
    OverlayFrame frame;
    frame.Add(Box(100, 0, ""));
    EXPECT_TRUE(frame.Empty());
    frame.Add(Box(100, 50, "0000"));
    frame.Add(Box(300, 50, "C:` 1 mb"));  // the screen's width changed between the steps
    // The bounds run from 100 to 350, but nothing covers 150 to 300.
    EXPECT_EQ(frame.Bounds(), (OverlayRect{100, 7, 250, 15}));
    EXPECT_FALSE(frame.CoversBounds());
}

TEST(OverlayFrameTest, FramesDifferByAnyTextColourOrPlace)
{
    OverlayFrame a, b;
    a.Add(Box(937, 80, "C:` 9 mb"));
    b.Add(Box(937, 80, "C:` 9 mb"));
    EXPECT_EQ(a, b);
    // Each box differs from the one in frame a by a single property: text, text colour, background
    // or left edge.
    for (const OverlayBox& other : {Box(937, 80, "C:` 8 mb"), Box(937, 80, "C:` 9 mb", Rgb(255, 0, 0)),
                                    Box(937, 80, "C:` 9 mb", Rgb(0, 255, 0), Rgb(1, 0, 0)), Box(936, 80, "C:` 9 mb")}) {
        OverlayFrame c;
        c.Add(other);
        EXPECT_NE(a, c);
    }
}

}  // namespace
}  // namespace marlune
