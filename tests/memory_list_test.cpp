/*
 * Checks the list model behind the window's combo boxes: a selected position, the text in the edit
 * field and the highlighted part of that text. The tests move the selection with SetItemIndex and
 * the field with SetEdit, then read both back, because selecting an entry rewrites the field while
 * editing the field leaves the selection alone. Each test builds its own lists, so nothing carries
 * over between them.
 */
#include <string>

#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "tests/support/Lists.h"

namespace marlune::testing {
namespace {

TEST(MemoryListTest, WindowListsStartWithTheirEntriesAndNoSelection)
{
    WindowLists lists;
    for (const ComboList* list : {&lists.drive, &lists.unit, &lists.usedOrFree, &lists.background, &lists.textColour, &lists.interval})
        EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_EQ(lists.drive.Count(), 1);
    EXPECT_EQ(lists.drive.Item(0), "C:");
    // A position outside the list reads as empty text instead of failing.
    EXPECT_EQ(lists.drive.Item(-1), "");
    EXPECT_EQ(lists.unit.Count(), 2);
    EXPECT_EQ(lists.usedOrFree.Item(0), kUsed);
    EXPECT_EQ(lists.usedOrFree.Item(1), kFree);
    EXPECT_EQ(lists.background.Count(), 17);
    EXPECT_EQ(lists.interval.Count(), 5);
    // With five entries the last position is 4, so 5 is the first one past the end.
    EXPECT_EQ(lists.interval.Item(5), "");
    EXPECT_EQ(lists.interval.Item(4), "100");
    // Each shows its text from the window description.
    EXPECT_EQ(lists.drive.Edit().text, "C:");
    EXPECT_EQ(lists.unit.Edit().text, "Mb");
    EXPECT_EQ(lists.usedOrFree.Edit().text, kFree);
    EXPECT_EQ(lists.background.Edit().text, "BG");
    EXPECT_EQ(lists.textColour.Edit().text, "Lime");
    EXPECT_EQ(lists.interval.Edit().text, "500");
    // The field shows 500 while no entry is selected: SelectedText goes by the position, not by
    // the field.
    EXPECT_EQ(lists.interval.SelectedText(), "");
}

TEST(MemoryListTest, SelectingShowsTheEntryHighlighted)
{
    WindowLists lists;
    lists.background.SetItemIndex(16);
    EXPECT_EQ(lists.background.ItemIndex(), 16);
    EXPECT_EQ(lists.background.SelectedText(), "BG");
    EXPECT_EQ(lists.background.Edit(), (EditState{"BG", 0, 2}));
}

TEST(MemoryListTest, SelectingTheCurrentPositionChangesNothing)
{
    WindowLists lists;
    lists.interval.SetItemIndex(2);
    lists.interval.SetEdit({"50", 2, 0});  // the user has edited the field since
    // Position 2 is already current, so the edited field must survive. Writing the entry again
    // would lose what the user typed.
    lists.interval.SetItemIndex(2);
    EXPECT_EQ(lists.interval.Edit(), (EditState{"50", 2, 0}));
    EXPECT_EQ(lists.interval.ItemIndex(), 2);
}

TEST(MemoryListTest, PositionOutsideTheListLeavesNothingSelected)
{
    MemoryList disk{{"C:", "D:", "E:"}, "C:"};
    disk.SetItemIndex(1);
    // Positions 0 to 2 exist. One outside them clears the selection; it neither keeps position 1
    // nor moves to the nearest entry.
    disk.SetItemIndex(5);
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

TEST(MemoryListTest, AppendAddsAtTheEndUntilTheListIsFull)
{
    // The third argument is the capacity and counts the initial entry, so two appends fill the
    // list.
    MemoryList disk{{"C:"}, "C:", 3};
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

TEST(MemoryListTest, EditHighlightIsKeptInsideTheText)
{
    MemoryList size{{"Gb", "Mb"}, "Mb"};
    // The numbers are the highlight's start and length. Start 10 is pulled back to the text's end
    // at 2, which leaves no length.
    size.SetEdit({"Mb", 10, 10});
    EXPECT_EQ(size.Edit(), (EditState{"Mb", 2, 0}));
    // Start 1 is valid, but one character follows it, so length 10 becomes 1.
    size.SetEdit({"Mb", 1, 10});
    EXPECT_EQ(size.Edit(), (EditState{"Mb", 1, 1}));
}

}  // namespace
}  // namespace marlune::testing
