#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/WindowDescription.h"

namespace marlune::testing {
namespace {

TEST(CentredPlace, TruncatesAndNeverLeavesTheScreen)
{
    struct Case {
        int screenW, screenH, windowW, windowH, left, top;
    } cases[] = {
        {1024, 768, 216, 151, 404, 308},  // the window as Wine draws its frame
        {1025, 769, 216, 151, 404, 309},  // odd remainders are cut, not rounded
        {200, 100, 216, 151, 0, 0},       // a window larger than the screen stays at the corner
        {216, 151, 216, 151, 0, 0},
    };
    for (const auto& c : cases) {
        const auto place = CentredPlace(c.screenW, c.screenH, c.windowW, c.windowH);
        EXPECT_EQ(place.left, c.left) << c.screenW << "x" << c.screenH;
        EXPECT_EQ(place.top, c.top) << c.screenW << "x" << c.screenH;
    }
}

TEST(Scaling, FontFollowsTheDpiAndLayoutFollowsTheMeasuredHeight)
{
    EXPECT_EQ(ScaledFontHeight(11, 96), 11);
    EXPECT_EQ(ScaledFontHeight(11, 120), 14);  // 13.75
    EXPECT_EQ(ScaledFontHeight(11, 144), 17);  // 16.5 rounds away from zero
    EXPECT_EQ(ScaledFontHeight(8, 192), 16);

    EXPECT_EQ(Scale(210, 13), 210);  // the designed height: nothing moves
    EXPECT_EQ(Scale(210, 0), 210);   // nothing measured
    EXPECT_EQ(Scale(210, 16), 258);  // 258.46
    EXPECT_EQ(Scale(126, 16), 155);  // 155.08
    EXPECT_EQ(Scale(87, 26), 174);

    // At the designed resolution a stand-in face of another height moves nothing.
    EXPECT_EQ(LayoutTextHeight(96, 15), 0);
    EXPECT_EQ(LayoutTextHeight(120, 16), 16);
}

TEST(WindowDescription, EveryControlLiesInsideTheClientAreaInTabOrder)
{
    std::string order;
    std::set<ListId> lists;
    for (const auto& c : kControls) {
        EXPECT_GE(c.left, 0) << c.name;
        EXPECT_GE(c.top, 0) << c.name;
        EXPECT_LE(c.left + c.width, kClientWidth) << c.name;
        EXPECT_LE(c.top + c.height, kClientHeight) << c.name;
        if (c.kind == ControlKind::List || c.kind == ControlKind::Button)
            order += std::string(c.name) + " ";
        if (c.kind == ControlKind::List)
            lists.insert(c.list);
    }
    // The keyboard walks the interval list before the text colour list, although that one lies under the background list.
    EXPECT_EQ(order, "Disk1 Size1 Style1 Fon1 Time1 Color1 Button1 ");
    EXPECT_EQ(lists.size(), 6u);
}

}  // namespace
}  // namespace marlune::testing
