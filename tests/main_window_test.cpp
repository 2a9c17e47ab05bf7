/*
 * Runs the main window's handlers against fake drives, a recording timer device and a recorded
 * message box, with the settings in a real file. The tests put a selection straight into a list,
 * call the handler as the user's choice would, and then compare the file's lines, the timer's
 * starts and the messages shown. Several depend on order: the drive scan comes before the load,
 * and the drive, unit and used-or-free handlers set the interval before they save. The last group
 * drives the timer by itself to pin down when it touches its device.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "app/AppRules.h"
#include "app/MainWindow.h"
#include "app/TickRules.h"
#include "tests/support/Lists.h"

namespace marlune::testing {
namespace {

// Gives the order of the six settings lines: drive, unit, used or free, background, text colour,
// interval.
const std::string kNormal = SixLines({"C:", "Mb", kFree, "Black", "Lime", "500"});

// The main window over fake drives, with its settings in a real file (and a
// screen for the tick that follows a choice). The machine has C:, D: and E:.
class MainWindowTest : public SettingsTest {
protected:
    // diskCapacity limits how many lines the drive list accepts, so a derived fixture can make the
    // scan fail part way.
    explicit MainWindowTest(std::size_t diskCapacity = 32767)
        : lists2(diskCapacity), form({lists2.All(), timer}, {volumes, files, messages, path})
    {
        // Drive numbers count from A: as 1, so 3 to 5 are C: to E:. Every drive has 1 GiB free,
        // which a reading in Gb shows as "1 gb".
        for (DriveNumberT d = 3; d <= 5; ++d)
            volumes.Set(d, 100 * kGiB, kGiB);
    }

    // Splits the file at its CRLF line ends. A tail without one is dropped, so "C:\r\nMb" gives
    // just "C:", and a size of six proves that line six is terminated too.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> out;
        const std::string bytes = ReadBytes(path);
        std::size_t at = 0;
        while (at < bytes.size()) {
            const auto end = bytes.find("\r\n", at);
            if (end == std::string::npos)
                break;
            out.push_back(bytes.substr(at, end - at));
            at = end + 2;
        }
        return out;
    }

    // Must stay declared before form: members are built in declaration order, and form's
    // constructor is handed these lists.
    WindowLists lists2;
    RecordingScreen screen;
    FixedRegional comma{","};
    MainWindow form;
};

TEST_F(MainWindowTest, CreateScansThenLoads)
{
    WriteBytes(path, SixLines({"E:", "Gb", kUsed, "Red", "Navy", "250"}));
    form.OnCreate();
    EXPECT_EQ(lists2.drive.Count(), 3);
    EXPECT_EQ(lists2.drive.ItemIndex(), 2);  // E: exists only after the scan
    EXPECT_EQ(lists2.unit.ItemIndex(), 0);
    EXPECT_EQ(lists2.interval.ItemIndex(), 3);
    EXPECT_EQ(timer.Interval(), 250u);
    EXPECT_TRUE(messages.shown.empty());
}

// Room for two lines on a machine with three drives: C: and D: go in, and inserting E: throws.
class FullDriveListTest : public MainWindowTest {
protected:
    FullDriveListTest() : MainWindowTest(2) {}
};

TEST_F(FullDriveListTest, InsertErrorEndsCreateBeforeTheSettingsAreRead)
{
    try {
        form.OnCreate();
        FAIL() << "no error";
    } catch (const OutOfResources& e) {
        EXPECT_STREQ(e.what(), "Unable to insert a line");
    }
    EXPECT_EQ(lists2.drive.Count(), 2);
    ExpectDirectoryEmpty();  // no defaults written: the load never ran
    EXPECT_EQ(timer.Interval(), kDescriptionInterval);
}

// One handler with the settings line it owns. The line counts from 1, hence the "- 1" where
// Lines() is indexed.
struct HandlerCase {
    const char* name;
    void (MainWindow::*handler)();
    int line;
    std::string expected;
};

class IntervalFirstHandlers : public MainWindowTest, public ::testing::WithParamInterface<HandlerCase> {
protected:
    void SetUp() override
    {
        WriteBytes(path, kNormal);
        form.OnCreate();
        ASSERT_EQ(timer.Interval(), 500u);
        // Selecting in code does not run a handler, so D:, Gb and used now differ from the file,
        // which still says C:, Mb and free. Whatever changes there later comes from the handler
        // under test.
        lists2.drive.SetItemIndex(1);
        lists2.unit.SetItemIndex(0);
        lists2.usedOrFree.SetItemIndex(0);
        // Forgets the starts made by creation and loading, so the tests see the handler's own.
        device.events.clear();
    }
};

TEST_P(IntervalFirstHandlers, SetTheIntervalFromTimeThenSaveTheirLine)
{
    lists2.interval.SetItemIndex(3);  // "250", picked without a save
    (form.*GetParam().handler)();
    EXPECT_EQ(timer.Interval(), 250u);
    EXPECT_EQ(device.events, std::vector<std::string>{"start 250"});
    EXPECT_EQ(Lines()[GetParam().line - 1], GetParam().expected);
    EXPECT_EQ(Lines().size(), 6u);
    ExpectOnlySettingsFile();
}

TEST_P(IntervalFirstHandlers, WithoutATimeSelectionKeepTheIntervalAndStillSave)
{
    lists2.interval.SetItemIndex(-1);  // the user typed it away
    (form.*GetParam().handler)();
    EXPECT_EQ(timer.Interval(), 500u);
    EXPECT_TRUE(device.events.empty());
    EXPECT_EQ(Lines()[GetParam().line - 1], GetParam().expected);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_P(IntervalFirstHandlers, IntervalTakesEffectEvenWhenTheSaveFails)
{
    ::unlink(path.c_str());
    // Entry 4 is 100 ms. The file is gone, so the save must fail, yet the timer has already been
    // changed by then.
    lists2.interval.SetItemIndex(4);
    (form.*GetParam().handler)();
    EXPECT_EQ(timer.Interval(), 100u);
    EXPECT_EQ(messages.shown, std::vector<std::string>{kSaveFailedMessage});
    ExpectDirectoryEmpty();
}

// The timer's exception leaves the handler before it reaches the save, so neither the bytes nor
// the modification time of the aged file may move.
TEST_P(IntervalFirstHandlers, RefusedTimerSavesNothing)
{
    AgeFile(path);
    lists2.interval.SetItemIndex(0);
    device.refuse = true;
    try {
        (form.*GetParam().handler)();
        FAIL() << "no error";
    } catch (const OutOfResources& e) {
        EXPECT_STREQ(e.what(), "Not enough timers available");
    }
    EXPECT_EQ(ReadBytes(path), kNormal);
    EXPECT_EQ(ModifiedSeconds(path), 946684800);
}

INSTANTIATE_TEST_SUITE_P(Handlers, IntervalFirstHandlers,
                         ::testing::Values(HandlerCase{"OnDriveChosen", &MainWindow::OnDriveChosen, 1, "D:"},
                                           HandlerCase{"OnUnitChosen", &MainWindow::OnUnitChosen, 2, "Gb"},
                                           HandlerCase{"OnUsedOrFreeChosen", &MainWindow::OnUsedOrFreeChosen, 3,
                                                       kUsed}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, BackgroundChoiceWritesTheSettingsWordNotTheLabel)
{
    WriteBytes(path, kNormal);
    lists2.background.SetItemIndex(16);
    form.OnBackgroundChosen();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"C:", "Mb", kFree, "background", "Lime", "500"}));
    lists2.textColour.SetItemIndex(2);
    form.OnTextColourChosen();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"C:", "Mb", kFree, "background", "Fuchsia", "500"}));
    EXPECT_TRUE(messages.shown.empty());
}

// "BG" and "Lime " with its trailing space are not the words a choice would write. Finding them
// unchanged shows that the line is kept as raw text, not parsed and written out again.
TEST_F(MainWindowTest, ColourHandlersWithoutSelectionWriteTheLineBackAsRead)
{
    WriteBytes(path, SixLines({"C:", "Mb", kFree, "BG", "Lime ", "500"}));
    form.OnBackgroundChosen();
    form.OnTextColourChosen();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"C:", "Mb", kFree, "BG", "Lime ", "500"}));
}

TEST_F(MainWindowTest, ColourHandlersDoNotTouchTheTimer)
{
    WriteBytes(path, kNormal);
    // A selection that would change the timer if a colour handler looked at the interval list.
    // OnCreate has not run, so the timer still has its first interval.
    lists2.interval.SetItemIndex(0);
    lists2.background.SetItemIndex(3);
    form.OnBackgroundChosen();
    form.OnTextColourChosen();
    EXPECT_EQ(timer.Interval(), kDescriptionInterval);
}

TEST_F(MainWindowTest, IntervalChoiceRestartsTheTimerAndWritesLineSix)
{
    WriteBytes(path, kNormal);
    form.OnCreate();
    device.events.clear();
    lists2.interval.SetItemIndex(3);
    form.OnIntervalChosen();
    EXPECT_EQ(timer.Interval(), 250u);
    EXPECT_EQ(device.events, std::vector<std::string>{"start 250"});
    EXPECT_EQ(Lines(), (std::vector<std::string>{"C:", "Mb", kFree, "Black", "Lime", "250"}));
}

// Choosing 500 again gives the device nothing to do, but the save still happens: the bytes are
// equal, and only the modification time shows the write.
TEST_F(MainWindowTest, IntervalChoiceWithTheIntervalInForceRewritesTheFileOnly)
{
    WriteBytes(path, kNormal);
    form.OnCreate();
    AgeFile(path);
    device.events.clear();
    ASSERT_EQ(lists2.interval.ItemIndex(), 2);
    form.OnIntervalChosen();
    EXPECT_TRUE(device.events.empty());
    EXPECT_EQ(ReadBytes(path), kNormal);
    EXPECT_NE(ModifiedSeconds(path), 946684800);
}

TEST_F(MainWindowTest, FirstRunEveryListSaves)
{
    form.OnCreate();  // no file: the defaults
    ASSERT_EQ(ReadBytes(path), kDefaultFileBytes);
    lists2.drive.SetItemIndex(2);
    form.OnDriveChosen();
    lists2.unit.SetItemIndex(0);
    form.OnUnitChosen();
    lists2.usedOrFree.SetItemIndex(0);
    form.OnUsedOrFreeChosen();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(Lines(), (std::vector<std::string>{"E:", "Gb", kUsed, "background", "Lime", "500"}));
    EXPECT_EQ(timer.Interval(), 500u);
}

// Only loading creates a missing file. A save edits the lines of an existing one, so both choices
// here report a failure and leave the folder empty.
TEST_F(MainWindowTest, FileDeletedWhileRunningIsNotCreatedAgain)
{
    form.OnCreate();
    ::unlink(path.c_str());
    lists2.unit.SetItemIndex(0);
    form.OnUnitChosen();
    lists2.background.SetItemIndex(1);
    form.OnBackgroundChosen();
    EXPECT_EQ(messages.shown, (std::vector<std::string>{kSaveFailedMessage, kSaveFailedMessage}));
    ExpectDirectoryEmpty();
    // The choice shows at the next tick all the same.
    ReadingPainter painter(screen);
    RunTick(ReadTickInputs(lists2.drive, lists2.unit, lists2.usedOrFree, lists2.background, lists2.textColour), painter,
            volumes, comma);
    // A new painter has no earlier reading to erase, so the tick draws once. The text combines the
    // default C: and free with the unsaved choice of Gb.
    ASSERT_EQ(screen.draws.size(), 1u);
    EXPECT_EQ(screen.draws[0].text, "C:` 1 gb");
    EXPECT_EQ(screen.draws[0].backRgb, Rgb(0, 0, 0));
}

TEST_F(MainWindowTest, AboutShowsTheVersionInTheMessageBox)
{
    form.OnAboutClick();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], AboutText());
    ExpectDirectoryEmpty();
}

class TimerTest : public ::testing::Test {
protected:
    RecordingTimerDevice device;
};

// Seven settings, counting the constructor's, give four device events: a repeated value is
// ignored, and zero stops the timer once.
TEST_F(TimerTest, StartsWithItsIntervalAndRestartsOnlyOnChange)
{
    Timer timer(device, 10000);
    EXPECT_EQ(device.events, std::vector<std::string>{"start 10000"});
    timer.SetInterval(10000);
    EXPECT_EQ(device.events.size(), 1u);
    timer.SetInterval(500);
    timer.SetInterval(500);
    timer.SetInterval(0);
    timer.SetInterval(0);
    timer.SetInterval(250);
    EXPECT_EQ(device.events, (std::vector<std::string>{"start 10000", "start 500", "stop", "start 250"}));
    EXPECT_EQ(timer.Interval(), 250u);
}

TEST_F(TimerTest, ZeroAtCreationDoesNotRun)
{
    Timer timer(device, 0);
    EXPECT_TRUE(device.events.empty());
    EXPECT_EQ(timer.Interval(), 0u);
}

// The old interval must survive a refusal. Since an equal value is skipped, a timer that had
// stored 250 despite the error would ignore the second request and never start at 250.
TEST_F(TimerTest, RefusedTimerKeepsTheOldInterval)
{
    Timer timer(device, 500);
    device.refuse = true;
    EXPECT_THROW(timer.SetInterval(250), OutOfResources);
    EXPECT_EQ(timer.Interval(), 500u);
    device.refuse = false;
    timer.SetInterval(250);
    EXPECT_EQ(device.events.back(), "start 250");
}

}  // namespace
}  // namespace marlune::testing
