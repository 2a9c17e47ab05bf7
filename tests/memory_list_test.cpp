#include <string>

#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "tests/support/Lists.h"

namespace marlune::testing {
namespace {

TEST(MemoryListTest, WindowListsStartWithTheirEntriesAndNoSelection)
{
    WindowLists lists;
    for (const ComboList* list : {&lists.disk, &lists.size, &lists.style, &lists.fon, &lists.color, &lists.time})
        EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_EQ(lists.disk.Count(), 1);
    EXPECT_EQ(lists.disk.Item(0), "C:");
    EXPECT_EQ(lists.disk.Item(-1), "");
    EXPECT_EQ(lists.size.Count(), 2);
    EXPECT_EQ(lists.style.Item(0), kUsed);
    EXPECT_EQ(lists.style.Item(1), kFree);
    EXPECT_EQ(lists.fon.Count(), 17);
    EXPECT_EQ(lists.time.Count(), 5);
    EXPECT_EQ(lists.time.Item(5), "");
    EXPECT_EQ(lists.time.Item(4), "100");
    // Each shows its text from the window description.
    EXPECT_EQ(lists.disk.Edit().text, "C:");
    EXPECT_EQ(lists.size.Edit().text, "Mb");
    EXPECT_EQ(lists.style.Edit().text, kFree);
    EXPECT_EQ(lists.fon.Edit().text, "BG");
    EXPECT_EQ(lists.color.Edit().text, "Lime");
    EXPECT_EQ(lists.time.Edit().text, "500");
    EXPECT_EQ(lists.time.SelectedText(), "");
}

TEST(MemoryListTest, SelectingShowsTheEntryHighlighted)
{
    WindowLists lists;
    lists.fon.SetItemIndex(16);
    EXPECT_EQ(lists.fon.ItemIndex(), 16);
    EXPECT_EQ(lists.fon.SelectedText(), "BG");
    EXPECT_EQ(lists.fon.Edit(), (EditState{"BG", 0, 2}));
}

TEST(MemoryListTest, SelectingTheCurrentPositionChangesNothing)
{
    WindowLists lists;
    lists.time.SetItemIndex(2);
    lists.time.SetEdit({"50", 2, 0});  // the user has edited the field since
    lists.time.SetItemIndex(2);
    EXPECT_EQ(lists.time.Edit(), (EditState{"50", 2, 0}));
    EXPECT_EQ(lists.time.ItemIndex(), 2);
}

TEST(MemoryListTest, PositionOutsideTheListLeavesNothingSelected)
{
    MemoryList disk{{"C:", "D:", "E:"}, "C:"};
    disk.SetItemIndex(1);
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
    MemoryList disk{{"C:"}, "C:", 3};
    disk.Append("D:");
    disk.Append("F:");
    EXPECT_EQ(disk.Count(), 3);
    EXPECT_EQ(disk.Item(2), "F:");
    try {
        disk.Append("G:");
        FAIL() << "no error";
    } catch (const EOutOfResources& e) {
        EXPECT_STREQ(e.what(), "Unable to insert a line");
    }
    EXPECT_EQ(disk.Count(), 3);
}

TEST(MemoryListTest, EditHighlightIsKeptInsideTheText)
{
    MemoryList size{{"Gb", "Mb"}, "Mb"};
    size.SetEdit({"Mb", 10, 10});
    EXPECT_EQ(size.Edit(), (EditState{"Mb", 2, 0}));
    size.SetEdit({"Mb", 1, 10});
    EXPECT_EQ(size.Edit(), (EditState{"Mb", 1, 1}));
}

}  // namespace
}  // namespace marlune::testing
