#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "app/TickRules.h"
#include "overlay/Painter.h"
#include "overlay/Palette.h"
#include "tests/support/Lists.h"

namespace marlune::testing {
namespace {

constexpr Colour kDesktop = 0x00336699u;
constexpr Colour kWindowTextRgb = 0x00112233u;

// The lists ready to tick, as a front end ticks them: read off the lists,
// then the tick rules with the painter that remembers the last reading. C:
// is a 1 GB volume with 256 MB free, the screen 1920 pixels wide. The
// settings file is never touched by a tick.
class TickTest : public SettingsTest {
protected:
    TickTest() : screen(&log), ticking(&log), painter(screen)
    {
        ticking.Set(3, kGiB, 256 * kMiB);
        screen.systemColours[SystemColourId::Desktop] = kDesktop;
        screen.systemColours[SystemColourId::WindowText] = kWindowTextRgb;
    }

    void Select(std::int32_t disk, std::int32_t size, std::int32_t style, std::int32_t background, std::int32_t color)
    {
        lists.drive.SetItemIndex(disk);
        lists.unit.SetItemIndex(size);
        lists.usedOrFree.SetItemIndex(style);
        lists.background.SetItemIndex(background);
        lists.textColour.SetItemIndex(color);
    }

    void Tick()
    {
        RunTick(ReadTickInputs(lists.drive, lists.unit, lists.usedOrFree, lists.background, lists.textColour), painter,
                ticking, comma);
    }

    EventLog log;
    RecordingScreen screen;
    FakeVolumes ticking;
    FixedRegional comma{","};
    ReadingPainter painter;
};

TEST_F(TickTest, FirstTickErasesNothingThenDrawsAtTopRight)
{
    Select(0, 1, 1, 0, 1);  // C:, Mb, free, white on black
    Tick();
    // The erase still takes and gives back the screen, but has nothing to paint.
    EXPECT_EQ(log, (EventLog{"acquire", "release", "query 3", "acquire", "measure C:` 256 mb", "draw C:` 256 mb",
                             "release"}));
    ASSERT_EQ(screen.draws.size(), 1u);
    EXPECT_EQ(screen.draws[0].x, 1920 - 87);
    EXPECT_EQ(screen.draws[0].y, 7);
    EXPECT_EQ(screen.draws[0].textRgb, Rgb(0, 0, 0));
    EXPECT_EQ(screen.draws[0].backRgb, Rgb(255, 255, 255));
    EXPECT_EQ(painter.LastLength(), 10);
    EXPECT_EQ(screen.acquired, screen.released);
}

TEST_F(TickTest, SecondTickErasesThePreviousLengthInTheBackgroundColour)
{
    Select(0, 1, 0, 13, 15);  // C:, Mb, used, lime on red
    Tick();
    lists.usedOrFree.SetItemIndex(1);
    ticking.Set(3, kGiB, 1024 * kMiB - 1);  // "C:` 1024 mb": longer than before
    screen.draws.clear();
    log.clear();

    Tick();
    // One width asked for each string, on the hold that paints it.
    EXPECT_EQ(log, (EventLog{"acquire", "measure 0000000000", "draw 0000000000", "release", "query 3", "acquire",
                             "measure C:` 1024 mb", "draw C:` 1024 mb", "release"}));
    ASSERT_EQ(screen.draws.size(), 2u);
    // Zeros in the background colour on the background colour: a solid box.
    EXPECT_EQ(screen.draws[0].textRgb, Rgb(255, 0, 0));
    EXPECT_EQ(screen.draws[0].backRgb, Rgb(255, 0, 0));
    EXPECT_EQ(screen.draws[0].x, 1920 - 87);
    EXPECT_EQ(screen.draws[0].y, 7);
    EXPECT_EQ(screen.draws[1].textRgb, Rgb(0, 255, 0));
    EXPECT_EQ(screen.draws[1].backRgb, Rgb(255, 0, 0));
    // Eleven characters of 8 pixels do not fit in 87: the reading ends at the edge.
    EXPECT_EQ(screen.draws[1].x, 1920 - 88);
    EXPECT_EQ(painter.LastLength(), 11);
    EXPECT_EQ(painter.LastWidth(), 88);
}

TEST_F(TickTest, NoColourSelectedGivesWhiteBackgroundAndWindowText)
{
    Select(0, 1, 1, -1, -1);
    Tick();
    Tick();
    ASSERT_EQ(screen.draws.size(), 3u);
    EXPECT_EQ(screen.draws[1].text, "0000000000");
    EXPECT_EQ(screen.draws[1].textRgb, Rgb(255, 255, 255));
    EXPECT_EQ(screen.draws[1].backRgb, Rgb(255, 255, 255));
    // The window-text colour is looked up as system colour 8 when painting.
    EXPECT_EQ(screen.draws[2].textRgb, kWindowTextRgb);
    EXPECT_EQ(screen.draws[2].backRgb, Rgb(255, 255, 255));
    EXPECT_NE(
        std::find(screen.systemColourQueries.begin(), screen.systemColourQueries.end(), SystemColourId::WindowText),
        screen.systemColourQueries.end());
}

TEST_F(TickTest, DesktopBackgroundFollowsTheSystemAtEachPaint)
{
    Select(0, 1, 1, 16, 15);  // lime on "BG"
    Tick();
    ASSERT_EQ(screen.draws.size(), 1u);
    EXPECT_EQ(screen.draws[0].backRgb, kDesktop);

    screen.systemColours[SystemColourId::Desktop] = 0x00010203u;  // the user changes the desktop colour
    Tick();
    ASSERT_EQ(screen.draws.size(), 3u);
    EXPECT_EQ(screen.draws[1].textRgb, 0x00010203u);  // the erase already sees it
    EXPECT_EQ(screen.draws[1].backRgb, 0x00010203u);
    EXPECT_EQ(screen.draws[2].backRgb, 0x00010203u);
}

TEST_F(TickTest, BackgroundChangedBetweenTicksIsUsedByTheErase)
{
    Select(0, 1, 1, 4, 1);
    Tick();
    lists.background.SetItemIndex(9);  // aqua
    Tick();
    ASSERT_EQ(screen.draws.size(), 3u);
    EXPECT_EQ(screen.draws[1].backRgb, Rgb(0, 255, 255));
    EXPECT_EQ(screen.draws[1].textRgb, Rgb(0, 255, 255));
}

TEST_F(TickTest, WidthChangeMovesBothStepsOfTheNextTick)
{
    Select(0, 1, 1, 0, 1);
    Tick();
    screen.width = 1024;
    Tick();
    ASSERT_EQ(screen.draws.size(), 3u);
    EXPECT_EQ(screen.draws[0].x, 1920 - 87);
    EXPECT_EQ(screen.draws[1].x, 1024 - 87);
    EXPECT_EQ(screen.draws[2].x, 1024 - 87);
}

TEST_F(TickTest, ShorterTextIsDrawnOverTheLongerEraseBox)
{
    Select(0, 1, 1, 0, 1);
    ticking.Set(3, kGiB, 1000 * kMiB);  // "C:` 1000 mb"
    Tick();
    ticking.Set(3, kGiB, 5 * kMiB);  // "C:` 5 mb"
    Tick();
    ASSERT_EQ(screen.draws.size(), 3u);
    EXPECT_EQ(screen.draws[1].text, std::string(11, '0'));
    EXPECT_EQ(screen.draws[2].text, "C:` 5 mb");
    EXPECT_EQ(painter.LastLength(), 8);
}

TEST_F(TickTest, NoDriveSelectedReadsTheCurrentDirectorysDrive)
{
    Select(-1, -1, -1, 0, 1);
    ticking.Set(0, 10 * kGiB, 7 * kMiB);
    Tick();
    ASSERT_EQ(screen.draws.size(), 1u);
    EXPECT_EQ(screen.draws[0].text, "` 7 mb");
    EXPECT_EQ(ticking.Calls(), std::vector<DriveNumberT>{0});
}

TEST_F(TickTest, RefusedScreenInTheEraseEndsTheTickBeforeAnyQuery)
{
    Select(0, 1, 1, 0, 1);
    ticking.Set(3, kGiB, 5 * kMiB);  // "C:` 5 mb"
    Tick();
    ticking.Set(3, kGiB, 256 * kMiB);
    ticking.ClearCalls();
    screen.draws.clear();
    screen.failingAcquires = {3};
    try {
        Tick();
        FAIL() << "no error";
    } catch (const InvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Canvas does not allow drawing");
    }
    EXPECT_EQ(painter.LastLength(), 8);
    EXPECT_TRUE(screen.draws.empty());
    EXPECT_TRUE(ticking.Calls().empty());

    // The next tick tries again and works.
    Tick();
    EXPECT_EQ(screen.draws.size(), 2u);
    EXPECT_EQ(painter.LastLength(), 10);
}

TEST_F(TickTest, RefusedScreenInTheDrawLeavesTheNewLengthSet)
{
    Select(0, 1, 1, 0, 1);
    ticking.Set(3, kGiB, 5 * kMiB);  // "C:` 5 mb"
    Tick();
    ticking.Set(3, kGiB, 256 * kMiB);
    screen.draws.clear();
    screen.failingAcquires = {4};
    EXPECT_THROW(Tick(), InvalidOperation);
    EXPECT_EQ(painter.LastLength(), 10);
    ASSERT_EQ(screen.draws.size(), 1u);
    EXPECT_EQ(screen.draws[0].text, "00000000");
}

TEST_F(TickTest, FailingDrawStillGivesTheScreenBack)
{
    Select(0, 1, 1, 0, 1);
    Tick();
    screen.drawThrows = true;
    EXPECT_THROW(Tick(), InvalidOperation);  // already in the erase
    EXPECT_EQ(screen.acquired, 3);
    EXPECT_EQ(screen.released, 3);
}

TEST_F(TickTest, ManyTicksGiveBackEveryHold)
{
    Select(0, 0, 0, 16, 16);
    for (int i = 0; i < 50; ++i)
        Tick();
    EXPECT_EQ(screen.acquired, 100);
    EXPECT_EQ(screen.released, 100);
}

TEST_F(TickTest, TickTouchesNoSettingsFile)
{
    Select(0, 1, 1, 0, 1);
    Tick();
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
    screen.systemColours[SystemColourId::Desktop] = 0x00445566u;
    screen.systemColours[SystemColourId::WindowText] = 0x00778899u;
    EXPECT_EQ(ResolveColour(kDesktopColour, screen), 0x00445566u);
    EXPECT_EQ(ResolveColour(kWindowTextColour, screen), 0x00778899u);
    EXPECT_EQ(ResolveColour(Rgb(1, 2, 3), screen), Rgb(1, 2, 3));
    EXPECT_EQ(screen.systemColourQueries,
              (std::vector<SystemColourId>{SystemColourId::Desktop, SystemColourId::WindowText}));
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

TEST(OverlayXTest, FitsAtTheOverlayPositionElseEndsAtTheRightEdge)
{
    struct Case {
        std::int32_t screenWidth, textWidth, x;
    };
    for (const Case& c : std::vector<Case>{
             {1920, 0, 1833},    // nothing to fit
             {1920, 80, 1833},   // a short reading
             {1920, 87, 1833},   // exactly to the edge
             {1920, 88, 1832},   // one pixel too wide
             {1920, 185, 1735},  // "C:` 74117 mb" at 192 dpi
             {1280, 185, 1095},
             {100, 185, -85},   // wider than the screen: it still ends at the edge
             {1920, -5, 1833},  // a width no surface gives
             {0, 0, -87},
             {INT32_MIN, 1000, INT32_MIN},  // no overflow
             {INT32_MAX, INT32_MAX, 0},
         })
        EXPECT_EQ(OverlayX(c.screenWidth, c.textWidth), c.x) << c.screenWidth << " " << c.textWidth;
}

// The reading on a 1920-pixel screen with 10-pixel characters:
// "C:` 74117 mb" is 120 pixels wide and ends at the edge, at 1800.
class EdgeTest : public ::testing::Test {
protected:
    EdgeTest() { screen.charWidth = 10; }

    // The erase box the next tick paints over that reading, with zeros of
    // the given width.
    DrawCall EraseAfterTheWideReading(std::int32_t zeroWidth)
    {
        ReadingPainter painter(screen);
        painter.EraseLast(kWhite);
        painter.Paint("C:` 74117 mb", Rgb(0, 0, 0), kWhite);
        EXPECT_EQ(painter.LastWidth(), 120);
        screen.charWidths['0'] = zeroWidth;
        painter.EraseLast(kWhite);
        EXPECT_EQ(screen.draws.size(), 2u);
        EXPECT_EQ(screen.draws[0].x, 1800);
        return screen.draws.back();
    }

    RecordingScreen screen;
};

TEST_F(EdgeTest, EraseOfZerosAsWideAsTheReadingStartsWhereItStarted)
{
    const DrawCall erase = EraseAfterTheWideReading(10);
    EXPECT_EQ(erase.text, std::string(12, '0'));
    EXPECT_EQ(erase.x, 1800);
    EXPECT_EQ(erase.y, 7);
}

TEST_F(EdgeTest, EraseOfWiderZerosMovesLeftOnlyAsFarAsTheEdgeNeeds)
{
    // 144 pixels of zeros: from 1776 to the edge, over all of the reading.
    EXPECT_EQ(EraseAfterTheWideReading(12).x, 1920 - 144);
}

TEST_F(EdgeTest, EraseOfNarrowerZerosStillStartsWhereTheReadingStarted)
{
    // 72 pixels of zeros would fit at 1833, but the reading began at 1800:
    // they cover its left part, as zeros narrower than a reading always did.
    EXPECT_EQ(EraseAfterTheWideReading(6).x, 1800);
}

TEST_F(EdgeTest, ReadingThatFitsAgainGoesBackToTheOverlayPosition)
{
    ReadingPainter painter(screen);
    painter.Paint("C:` 74117 mb", Rgb(0, 0, 0), kWhite);
    painter.EraseLast(kWhite);
    painter.Paint("C:` 5 mb", Rgb(0, 0, 0), kWhite);  // 80 pixels
    painter.EraseLast(kWhite);
    ASSERT_EQ(screen.draws.size(), 4u);
    EXPECT_EQ(screen.draws[1].x, 1800);  // the zeros of the wide one
    EXPECT_EQ(screen.draws[2].x, 1833);
    EXPECT_EQ(screen.draws[3].x, 1833);  // eight zeros where the short one was
    EXPECT_EQ(painter.LastWidth(), 80);
}

TEST_F(EdgeTest, FailedDrawKeepsTheWidthItMeasured)
{
    // What a draw that fails half way left on the screen is still covered.
    ReadingPainter painter(screen);
    screen.drawThrows = true;
    EXPECT_THROW(painter.Paint("C:` 74117 mb", Rgb(0, 0, 0), kWhite), InvalidOperation);
    EXPECT_EQ(painter.LastLength(), 12);
    EXPECT_EQ(painter.LastWidth(), 120);
    // A screen that cannot be had measures nothing: the old width is not
    // kept for a reading of another length.
    screen.drawThrows = false;
    screen.failingAcquires = {2};
    EXPECT_THROW(painter.Paint("C:` 5 mb", Rgb(0, 0, 0), kWhite), InvalidOperation);
    EXPECT_EQ(painter.LastLength(), 8);
    EXPECT_EQ(painter.LastWidth(), 0);
    EXPECT_EQ(screen.measured, (std::vector<std::string>{"C:` 74117 mb"}));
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
