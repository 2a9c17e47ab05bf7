#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "app/MainWindow.h"
#include "overlay/Painter.h"
#include "overlay/Palette.h"
#include "tests/support/Lists.h"

namespace marlune::testing {
namespace {

constexpr Colour kDesktop = 0x00336699u;
constexpr Colour kWindowTextRgb = 0x00112233u;

// A window ready to tick: C: is a 1 GB volume with 256 MB free, the screen
// 1920 pixels wide. The settings file is never touched by a tick.
class TickTest : public SettingsTest {
protected:
    TickTest()
        : screen(&log),
          ticking(&log),
          form({lists.drive, lists.unit, lists.usedOrFree, lists.background, lists.textColour, lists.interval, timer},
               {ticking, screen, files, messages, comma, path})
    {
        ticking.Set(3, kGiB, 256 * kMiB);
        screen.systemColours[1] = kDesktop;
        screen.systemColours[8] = kWindowTextRgb;
    }

    void Select(std::int32_t disk, std::int32_t size, std::int32_t style, std::int32_t background, std::int32_t color)
    {
        lists.drive.SetItemIndex(disk);
        lists.unit.SetItemIndex(size);
        lists.usedOrFree.SetItemIndex(style);
        lists.background.SetItemIndex(background);
        lists.textColour.SetItemIndex(color);
    }

    EventLog log;
    RecordingScreen screen;
    FakeVolumes ticking;
    FixedRegional comma{","};
    MainWindow form;
};

TEST_F(TickTest, FirstTickErasesNothingThenDrawsAtTopRight)
{
    Select(0, 1, 1, 0, 1);  // C:, Mb, free, white on black
    form.OnTick();
    // The erase still takes and gives back the screen, but has nothing to paint.
    EXPECT_EQ(log, (EventLog{"acquire", "release", "query 3", "acquire", "draw C:` 256 mb", "release"}));
    ASSERT_EQ(screen.draws.size(), 1u);
    EXPECT_EQ(screen.draws[0].x, 1920 - 87);
    EXPECT_EQ(screen.draws[0].y, 7);
    EXPECT_EQ(screen.draws[0].textRgb, Rgb(0, 0, 0));
    EXPECT_EQ(screen.draws[0].backRgb, Rgb(255, 255, 255));
    EXPECT_EQ(form.Painter().LastLength(), 10);
    EXPECT_EQ(screen.acquired, screen.released);
}

TEST_F(TickTest, SecondTickErasesThePreviousLengthInTheBackgroundColour)
{
    Select(0, 1, 0, 13, 15);  // C:, Mb, used, lime on red
    form.OnTick();
    lists.usedOrFree.SetItemIndex(1);
    ticking.Set(3, kGiB, 1024 * kMiB - 1);  // "C:` 1024 mb": longer than before
    screen.draws.clear();
    log.clear();

    form.OnTick();
    EXPECT_EQ(log, (EventLog{"acquire", "draw 0000000000", "release", "query 3", "acquire", "draw C:` 1024 mb",
                             "release"}));
    ASSERT_EQ(screen.draws.size(), 2u);
    // Zeros in the background colour on the background colour: a solid box.
    EXPECT_EQ(screen.draws[0].textRgb, Rgb(255, 0, 0));
    EXPECT_EQ(screen.draws[0].backRgb, Rgb(255, 0, 0));
    EXPECT_EQ(screen.draws[0].x, 1920 - 87);
    EXPECT_EQ(screen.draws[0].y, 7);
    EXPECT_EQ(screen.draws[1].textRgb, Rgb(0, 255, 0));
    EXPECT_EQ(screen.draws[1].backRgb, Rgb(255, 0, 0));
    EXPECT_EQ(form.Painter().LastLength(), 11);
}

TEST_F(TickTest, NoColourSelectedGivesWhiteBackgroundAndWindowText)
{
    Select(0, 1, 1, -1, -1);
    form.OnTick();
    form.OnTick();
    ASSERT_EQ(screen.draws.size(), 3u);
    EXPECT_EQ(screen.draws[1].text, "0000000000");
    EXPECT_EQ(screen.draws[1].textRgb, Rgb(255, 255, 255));
    EXPECT_EQ(screen.draws[1].backRgb, Rgb(255, 255, 255));
    // The window-text colour is looked up as system colour 8 when painting.
    EXPECT_EQ(screen.draws[2].textRgb, kWindowTextRgb);
    EXPECT_EQ(screen.draws[2].backRgb, Rgb(255, 255, 255));
    EXPECT_NE(std::find(screen.systemColourQueries.begin(), screen.systemColourQueries.end(), 8u),
              screen.systemColourQueries.end());
}

TEST_F(TickTest, DesktopBackgroundFollowsTheSystemAtEachPaint)
{
    Select(0, 1, 1, 16, 15);  // lime on "BG"
    form.OnTick();
    ASSERT_EQ(screen.draws.size(), 1u);
    EXPECT_EQ(screen.draws[0].backRgb, kDesktop);

    screen.systemColours[1] = 0x00010203u;  // the user changes the desktop colour
    form.OnTick();
    ASSERT_EQ(screen.draws.size(), 3u);
    EXPECT_EQ(screen.draws[1].textRgb, 0x00010203u);  // the erase already sees it
    EXPECT_EQ(screen.draws[1].backRgb, 0x00010203u);
    EXPECT_EQ(screen.draws[2].backRgb, 0x00010203u);
}

TEST_F(TickTest, BackgroundChangedBetweenTicksIsUsedByTheErase)
{
    Select(0, 1, 1, 4, 1);
    form.OnTick();
    lists.background.SetItemIndex(9);  // aqua
    form.OnTick();
    ASSERT_EQ(screen.draws.size(), 3u);
    EXPECT_EQ(screen.draws[1].backRgb, Rgb(0, 255, 255));
    EXPECT_EQ(screen.draws[1].textRgb, Rgb(0, 255, 255));
}

TEST_F(TickTest, WidthChangeMovesBothStepsOfTheNextTick)
{
    Select(0, 1, 1, 0, 1);
    form.OnTick();
    screen.width = 1024;
    form.OnTick();
    ASSERT_EQ(screen.draws.size(), 3u);
    EXPECT_EQ(screen.draws[0].x, 1920 - 87);
    EXPECT_EQ(screen.draws[1].x, 1024 - 87);
    EXPECT_EQ(screen.draws[2].x, 1024 - 87);
}

TEST_F(TickTest, ShorterTextIsDrawnOverTheLongerEraseBox)
{
    Select(0, 1, 1, 0, 1);
    ticking.Set(3, kGiB, 1000 * kMiB);  // "C:` 1000 mb"
    form.OnTick();
    ticking.Set(3, kGiB, 5 * kMiB);  // "C:` 5 mb"
    form.OnTick();
    ASSERT_EQ(screen.draws.size(), 3u);
    EXPECT_EQ(screen.draws[1].text, std::string(11, '0'));
    EXPECT_EQ(screen.draws[2].text, "C:` 5 mb");
    EXPECT_EQ(form.Painter().LastLength(), 8);
}

TEST_F(TickTest, NoDriveSelectedReadsTheCurrentDirectorysDrive)
{
    Select(-1, -1, -1, 0, 1);
    ticking.Set(0, 10 * kGiB, 7 * kMiB);
    form.OnTick();
    ASSERT_EQ(screen.draws.size(), 1u);
    EXPECT_EQ(screen.draws[0].text, "` 7 mb");
    EXPECT_EQ(ticking.Calls(), std::vector<DriveNumberT>{0});
}

TEST_F(TickTest, RefusedScreenInTheEraseEndsTheTickBeforeAnyQuery)
{
    Select(0, 1, 1, 0, 1);
    ticking.Set(3, kGiB, 5 * kMiB);  // "C:` 5 mb"
    form.OnTick();
    ticking.Set(3, kGiB, 256 * kMiB);
    ticking.ClearCalls();
    screen.draws.clear();
    screen.failingAcquires = {3};
    try {
        form.OnTick();
        FAIL() << "no error";
    } catch (const InvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Canvas does not allow drawing");
    }
    EXPECT_EQ(form.Painter().LastLength(), 8);
    EXPECT_TRUE(screen.draws.empty());
    EXPECT_TRUE(ticking.Calls().empty());

    // The next tick tries again and works.
    form.OnTick();
    EXPECT_EQ(screen.draws.size(), 2u);
    EXPECT_EQ(form.Painter().LastLength(), 10);
}

TEST_F(TickTest, RefusedScreenInTheDrawLeavesTheNewLengthSet)
{
    Select(0, 1, 1, 0, 1);
    ticking.Set(3, kGiB, 5 * kMiB);  // "C:` 5 mb"
    form.OnTick();
    ticking.Set(3, kGiB, 256 * kMiB);
    screen.draws.clear();
    screen.failingAcquires = {4};
    EXPECT_THROW(form.OnTick(), InvalidOperation);
    EXPECT_EQ(form.Painter().LastLength(), 10);
    ASSERT_EQ(screen.draws.size(), 1u);
    EXPECT_EQ(screen.draws[0].text, "00000000");
}

TEST_F(TickTest, FailingDrawStillGivesTheScreenBack)
{
    Select(0, 1, 1, 0, 1);
    form.OnTick();
    screen.drawThrows = true;
    EXPECT_THROW(form.OnTick(), InvalidOperation);  // already in the erase
    EXPECT_EQ(screen.acquired, 3);
    EXPECT_EQ(screen.released, 3);
}

TEST_F(TickTest, ManyTicksGiveBackEveryHold)
{
    Select(0, 0, 0, 16, 16);
    for (int i = 0; i < 50; ++i)
        form.OnTick();
    EXPECT_EQ(screen.acquired, 100);
    EXPECT_EQ(screen.released, 100);
}

TEST_F(TickTest, TickTouchesNoSettingsFile)
{
    Select(0, 1, 1, 0, 1);
    form.OnTick();
    ExpectDirectoryEmpty();
}

TEST(PaintOverlayTextTest, EmptyTextTakesTheScreenButDrawsNothing)
{
    RecordingScreen screen;
    PaintOverlayText(screen, "", kWhite, kWhite);
    EXPECT_EQ(screen.acquired, 1);
    EXPECT_EQ(screen.released, 1);
    EXPECT_TRUE(screen.draws.empty());
}

TEST(PaintOverlayTextTest, SystemColoursAreResolvedRgbPassesThrough)
{
    RecordingScreen screen;
    screen.systemColours[5] = 0x00445566u;
    EXPECT_EQ(ResolveColour(SystemColour(5), screen), 0x00445566u);
    EXPECT_EQ(ResolveColour(Rgb(1, 2, 3), screen), Rgb(1, 2, 3));
    EXPECT_EQ(screen.systemColourQueries, std::vector<std::uint32_t>{5});
}

TEST(ReadingPainterTest, EachEraseCoversTheReadingPaintedBefore)
{
    RecordingScreen screen;
    ReadingPainter painter(screen, 3);  // a reading of three characters is on the screen
    painter.EraseLast(kWhite);
    painter.Paint("ab", Rgb(0, 0, 0), kWhite);
    painter.EraseLast(kWhite);
    ASSERT_EQ(screen.draws.size(), 3u);
    EXPECT_EQ(screen.draws[0].text, "000");
    EXPECT_EQ(screen.draws[1].text, "ab");
    EXPECT_EQ(screen.draws[2].text, "00");
    EXPECT_EQ(painter.LastLength(), 2);
}

TEST(EraseRunTest, ZerosForPositiveLengthsOnly)
{
    EXPECT_EQ(EraseRun(0), "");
    EXPECT_EQ(EraseRun(-1), "");
    EXPECT_EQ(EraseRun(-2147483647 - 1), "");
    EXPECT_EQ(EraseRun(3), "000");
}

TEST(OverlayColoursTest, DefaultsOutsideThePalette)
{
    EXPECT_EQ(BackgroundColour(-1), kWhite);
    EXPECT_EQ(BackgroundColour(17), kWhite);
    EXPECT_EQ(TextColour(-1), kWindowTextColour);
    EXPECT_EQ(TextColour(17), kWindowTextColour);
    EXPECT_EQ(BackgroundColour(16), kDesktopColour);
    EXPECT_EQ(TextColour(13), Rgb(255, 0, 0));
}

}  // namespace
}  // namespace marlune::testing
