/*
 * Checks the lists behind the settings window: their entries, selection and edit field, and the
 * table of rows they have to match. SetItemIndex moves the selection and copies the chosen entry
 * into the edit field, SetEdit changes the field alone, and Append adds an entry while there is
 * room. A call that really changes something is reported to the observers once the change is made.
 * Tests about the window's own lists use WindowLists, while those about limits and notices build a
 * small ListModel by hand. No state is shared, as each test makes its own lists.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "app/WindowDescription.h"
#include "tests/support/Lists.h"

namespace marlune::testing {
namespace {

TEST(ListModelTest, WindowListsStartWithTheirRowsEntriesAndNoSelection)
{
    WindowLists lists;
    for (const ListRow& row : kListTable) {
        const ComboList& list = lists.List(row.id);
        EXPECT_EQ(list.ItemIndex(), -1) << row.controlName;
        // Stops the test on a wrong count, because the loop below uses the list's count to index
        // the row's entries.
        ASSERT_EQ(list.Count(), static_cast<std::int32_t>(row.entries.size())) << row.controlName;
        for (std::int32_t i = 0; i < list.Count(); ++i)
            EXPECT_EQ(list.Item(i), row.entries[static_cast<std::size_t>(i)]) << row.controlName;
        // Reading just before the first entry or just after the last gives an empty string and not
        // an error.
        EXPECT_EQ(list.Item(-1), "") << row.controlName;
        EXPECT_EQ(list.Item(list.Count()), "") << row.controlName;
        // Each shows its row's initial text, with nothing chosen.
        EXPECT_EQ(list.Edit().text, row.initialText) << row.controlName;
        EXPECT_EQ(list.SelectedText(), "") << row.controlName;
    }
}

// A first start selects what the default file names and shows it: each row's
// initial text and default line must name one of its own entries, the same one.
TEST(ListTableTest, InitialTextAndDefaultLineNameTheSameEntry)
{
    WindowLists lists;
    for (const ListRow& row : kListTable) {
        ComboList& list = lists.List(row.id);
        const std::int32_t byDefault = PositionOfLine(row, list, row.defaultLine);
        ASSERT_GE(byDefault, 0) << row.controlName;
        EXPECT_EQ(list.Item(byDefault), row.initialText) << row.controlName;
        list.SetItemIndex(byDefault);
        // The round trip from file word to position and back must end at the same word. What is
        // shown can differ from it: the background entry shown as "BG" is written to the file as
        // "background".
        EXPECT_EQ(LineText(row, list), std::optional<std::string>(row.defaultLine)) << row.controlName;
    }
}

TEST(ListTableTest, RowsAreInWindowOrderAndEachKeepsItsLine)
{
    for (std::size_t i = 0; i < kListTable.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(kListTable[i].id), i);
        EXPECT_EQ(SettingsLineOf(kListTable[i].id), static_cast<int>(i) + 1);
    }
    // The window description names each list as its row does.
    int lists = 0;
    for (const auto& control : kControls) {
        if (control.kind != ControlKind::List)
            continue;
        ++lists;
        EXPECT_STREQ(control.name, Row(control.list).controlName);
        EXPECT_STREQ(control.text, Row(control.list).initialText);
    }
    // Without this count the loop would also pass if the description held no lists at all.
    EXPECT_EQ(lists, 6);
}

TEST(ListModelTest, SelectingShowsTheEntryHighlighted)
{
    WindowLists lists;
    lists.background.SetItemIndex(16);
    EXPECT_EQ(lists.background.ItemIndex(), 16);
    EXPECT_EQ(lists.background.SelectedText(), "BG");
    // The two numbers are where the highlight starts and how long it is, so the whole of "BG" is
    // marked.
    EXPECT_EQ(lists.background.Edit(), (EditState{"BG", 0, 2}));
}

TEST(ListModelTest, SelectingTheCurrentPositionChangesNothing)
{
    WindowLists lists;
    lists.interval.SetItemIndex(2);
    lists.interval.SetEdit({"50", 2, 0});  // the user has edited the field since
    // Position 2 is already selected, so the call must stop early. Copying the entry again would
    // put "500" over the "50" just typed.
    lists.interval.SetItemIndex(2);
    EXPECT_EQ(lists.interval.Edit(), (EditState{"50", 2, 0}));
    EXPECT_EQ(lists.interval.ItemIndex(), 2);
}

TEST(ListModelTest, PositionOutsideTheListLeavesNothingSelected)
{
    // Three entries make 0 to 2 valid, so 3 is the nearest position past the end.
    ListModel disk{{"C:", "D:", "E:"}, "C:"};
    disk.SetItemIndex(1);
    disk.SetItemIndex(5);
    // A position outside clears the selection. It is neither ignored, which would leave 1, nor
    // moved to the last entry, which would give 2.
    EXPECT_EQ(disk.ItemIndex(), -1);
    EXPECT_EQ(disk.SelectedText(), "");
    disk.SetItemIndex(1);
    disk.SetItemIndex(-7);
    EXPECT_EQ(disk.ItemIndex(), -1);
    disk.SetItemIndex(3);
    EXPECT_EQ(disk.ItemIndex(), -1);
    disk.SetItemIndex(2);
    EXPECT_EQ(disk.SelectedText(), "E:");
}

TEST(ListModelTest, AppendAddsAtTheEndUntilTheListIsFull)
{
    // The third argument is the capacity: one entry to begin with leaves room for two more.
    ListModel disk{{"C:"}, "C:", 3};
    disk.Append("D:");
    disk.Append("F:");
    EXPECT_EQ(disk.Count(), 3);
    EXPECT_EQ(disk.Item(2), "F:");
    try {
        disk.Append("G:");
        FAIL() << "no error";
    } catch (const OutOfResources& e) {
        EXPECT_STREQ(e.what(), "Unable to insert a line");
    }
    EXPECT_EQ(disk.Count(), 3);
}

TEST(ListModelTest, EditHighlightIsKeptInsideTheText)
{
    ListModel size{{"Gb", "Mb"}, "Mb"};
    size.SetEdit({"Mb", 10, 10});
    // The start is cut from 10 to the end of the text, 2, which leaves no characters to mark. In
    // the next case the start of 1 is kept and the length becomes 2 - 1 = 1.
    EXPECT_EQ(size.Edit(), (EditState{"Mb", 2, 0}));
    size.SetEdit({"Mb", 1, 10});
    EXPECT_EQ(size.Edit(), (EditState{"Mb", 1, 1}));
}

// A view is told of each change after it is made, and of nothing that
// changed nothing: the window's control and the tick both follow the list
// this way.
TEST(ListModelTest, ObserversHearOfEachRealChange)
{
    struct Recorder final : ListObserver {
        explicit Recorder(const ListModel& list) : list(list) {}
        void ListChanged(ListChange change) override
        {
            heard.push_back(change);
            // Reads the list from inside the notice, so the strings show whether the change had
            // already been made when the observer was told.
            seen.push_back(list.Edit().text + "@" + std::to_string(list.ItemIndex()));
        }
        const ListModel& list;
        std::vector<ListChange> heard;
        std::vector<std::string> seen;
    };
    ListModel disk{{"C:"}, "C:", 2};
    Recorder view(disk);
    disk.AddObserver(view);
    disk.Append("D:");
    disk.SetItemIndex(1);
    disk.SetItemIndex(1);        // already selected
    disk.SetEdit({"D:", 0, 2});  // already shown so
    disk.SetEdit({"D:", 5, 5});  // clamped to the end
    disk.SetItemIndex(9);
    disk.SetItemIndex(-1);  // nothing was selected already
    EXPECT_THROW(disk.Append("E:"), OutOfResources);
    // Four notices come from eight calls. Selecting "D:" changes the edit field as well but is
    // told once, as Selection. The edit at 5, 5 is clamped to 2, 0, which differs from 0, 2 and so
    // counts as a change. Clearing the selection leaves the text "D:" in place, hence "D:@-1", and
    // the refused Append tells nothing.
    EXPECT_EQ(view.heard, (std::vector<ListChange>{ListChange::Entries, ListChange::Selection, ListChange::Edit,
                                                   ListChange::Selection}));
    EXPECT_EQ(view.seen, (std::vector<std::string>{"C:@-1", "D:@1", "D:@1", "D:@-1"}));
    EXPECT_EQ(disk.Edit(), (EditState{"D:", 2, 0}));

    disk.RemoveObserver(view);
    // A real change, from -1 to 0, so the count stays at four only because the observer is gone.
    disk.SetItemIndex(0);
    EXPECT_EQ(view.heard.size(), 4u);
}

}  // namespace
}  // namespace marlune::testing
