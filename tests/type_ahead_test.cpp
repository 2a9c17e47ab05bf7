#include <string>

#include <gtest/gtest.h>

#include "app/TypeAhead.h"
#include "tests/support/Lists.h"

namespace marlune::testing {
namespace {

// One key: the outcome is applied to the list, as the front ends do, and
// whether OnSelect ran is returned.
bool Type(ComboList& list, char c) { return ApplyKeyOutcome(list, TypeCharacter(list, c)); }
bool Back(ComboList& list) { return ApplyKeyOutcome(list, Backspace(list)); }
bool Arrow(ComboList& list, int delta) { return ApplyKeyOutcome(list, ArrowStep(list, delta)); }

EditState EditOf(std::string text, std::size_t start, std::size_t length) { return {std::move(text), start, length}; }

class TypeAheadTest : public ::testing::Test {
protected:
    WindowLists lists;
};

TEST_F(TypeAheadTest, TimeOneThenZerosSelectsThousandOnce)
{
    lists.interval.SetItemIndex(2);  // "500", whole text highlighted
    ASSERT_EQ(lists.interval.Edit(), EditOf("500", 0, 3));
    EXPECT_TRUE(Type(lists.interval, '1'));
    EXPECT_EQ(lists.interval.ItemIndex(), 0);
    EXPECT_EQ(lists.interval.Edit(), EditOf("1000", 1, 3));
    EXPECT_FALSE(Type(lists.interval, '0'));
    EXPECT_EQ(lists.interval.Edit(), EditOf("1000", 2, 2));
    EXPECT_FALSE(Type(lists.interval, '0'));
    EXPECT_EQ(lists.interval.ItemIndex(), 0);
    EXPECT_EQ(lists.interval.Edit(), EditOf("1000", 3, 1));
}

TEST_F(TypeAheadTest, TypingTheSelectedEntrysFirstCharacterRaisesNothing)
{
    lists.interval.SetItemIndex(0);  // "1000" already selected
    EXPECT_FALSE(Type(lists.interval, '1'));
    EXPECT_EQ(lists.interval.ItemIndex(), 0);
}

TEST_F(TypeAheadTest, TimeWithNoSelectionRaisesOnCompletion)
{
    lists.interval.SetEdit(EditOf("500", 0, 3));
    ASSERT_EQ(lists.interval.ItemIndex(), -1);
    EXPECT_TRUE(Type(lists.interval, '2'));
    EXPECT_EQ(lists.interval.SelectedText(), "250");
}

TEST_F(TypeAheadTest, LowerCaseDriveLetterKeepsTheSelectionAndShowsWhatWasTyped)
{
    lists.drive.SetItemIndex(0);
    ASSERT_EQ(lists.drive.Edit(), EditOf("C:", 0, 2));
    EXPECT_FALSE(Type(lists.drive, 'c'));
    EXPECT_EQ(lists.drive.ItemIndex(), 0);
    EXPECT_EQ(lists.drive.Edit(), EditOf("c:", 1, 1));
}

TEST_F(TypeAheadTest, CharacterThatFitsNoEntryGoesInAsTyped)
{
    lists.unit.SetItemIndex(1);
    lists.unit.SetEdit(EditOf("Mb", 2, 0));  // caret behind "Mb", nothing highlighted
    EXPECT_FALSE(Type(lists.unit, 'x'));
    EXPECT_EQ(lists.unit.ItemIndex(), -1);
    EXPECT_EQ(lists.unit.Edit().text, "Mbx");
    EXPECT_EQ(lists.unit.Edit().selLength, 0u);
}

TEST_F(TypeAheadTest, WithNothingHighlightedTheWholeTextIsTheSearchWhereverTheCaret)
{
    lists.interval.SetEdit(EditOf("10", 0, 0));  // caret at the start
    EXPECT_TRUE(Type(lists.interval, '0'));
    EXPECT_EQ(lists.interval.SelectedText(), "1000");
    EXPECT_EQ(lists.interval.Edit(), EditOf("1000", 3, 1));
}

TEST_F(TypeAheadTest, NoFitReplacesTheHighlight)
{
    lists.background.SetItemIndex(0);  // "White", all highlighted
    EXPECT_FALSE(Type(lists.background, 'q'));
    EXPECT_EQ(lists.background.ItemIndex(), -1);
    EXPECT_EQ(lists.background.Edit(), EditOf("q", 1, 0));
}

TEST_F(TypeAheadTest, CyrillicIsMatchedWithoutRegardToCase)
{
    lists.usedOrFree.SetEdit(EditOf(kFree, 0, kFree.size()));
    EXPECT_TRUE(Type(lists.usedOrFree, '\xF1'));  // lower-case es
    EXPECT_EQ(lists.usedOrFree.ItemIndex(), 1);
    EXPECT_EQ(lists.usedOrFree.Edit(), EditOf("\xF1\xE2\xEE\xE1\xEE\xE4\xED\xEE", 1, 7));
    lists.usedOrFree.SetEdit(EditOf(kFree, 0, kFree.size()));
    EXPECT_TRUE(Type(lists.usedOrFree, '\xE7'));  // lower-case ze: "Занято"
    EXPECT_EQ(lists.usedOrFree.SelectedText(), kUsed);
    EXPECT_FALSE(Type(lists.usedOrFree, '\xC0'));  // upper-case a, the next letter
    EXPECT_EQ(lists.usedOrFree.Edit(), EditOf("\xE7\xC0\xED\xFF\xF2\xEE", 2, 4));
}

TEST_F(TypeAheadTest, FirstEntryInListOrderWins)
{
    lists.background.SetEdit(EditOf("", 0, 0));
    EXPECT_TRUE(Type(lists.background, 'b'));
    EXPECT_EQ(lists.background.SelectedText(), "Black");  // before "Blue" and "BG"
    EXPECT_TRUE(Type(lists.background, 'g'));
    EXPECT_EQ(lists.background.ItemIndex(), 16);
    EXPECT_EQ(lists.background.Edit(), EditOf("bg", 2, 0));
}

TEST_F(TypeAheadTest, BackspaceLeavesNoSelectionAndRaisesNothing)
{
    lists.unit.SetItemIndex(0);
    EXPECT_FALSE(Back(lists.unit));  // deletes the highlighted "Gb"
    EXPECT_EQ(lists.unit.ItemIndex(), -1);
    EXPECT_EQ(lists.unit.Edit(), EditOf("", 0, 0));
    EXPECT_FALSE(Back(lists.unit));  // an empty field stays empty
    EXPECT_EQ(lists.unit.Edit(), EditOf("", 0, 0));

    lists.interval.SetItemIndex(1);
    lists.interval.SetEdit(EditOf("750", 2, 0));
    EXPECT_FALSE(Back(lists.interval));
    EXPECT_EQ(lists.interval.ItemIndex(), -1);
    EXPECT_EQ(lists.interval.Edit(), EditOf("70", 1, 0));

    lists.interval.SetEdit(EditOf("70", 0, 0));  // caret at the start: nothing to delete
    EXPECT_FALSE(Back(lists.interval));
    EXPECT_EQ(lists.interval.Edit(), EditOf("70", 0, 0));
}

TEST_F(TypeAheadTest, BackspaceOnAnEmptyFieldKeepsTheSelection)
{
    lists.unit.SetItemIndex(0);
    lists.unit.SetEdit(EditOf("", 0, 0));
    EXPECT_FALSE(Back(lists.unit));
    EXPECT_EQ(lists.unit.ItemIndex(), 0);
}

TEST_F(TypeAheadTest, DeleteForwardMirrorsBackspace)
{
    lists.interval.SetItemIndex(1);
    lists.interval.SetEdit(EditOf("750", 0, 0));
    EXPECT_FALSE(ApplyKeyOutcome(lists.interval, DeleteForward(lists.interval)));
    EXPECT_EQ(lists.interval.ItemIndex(), -1);
    EXPECT_EQ(lists.interval.Edit().text, "50");
}

TEST_F(TypeAheadTest, ArrowStepsClampAtTheEnds)
{
    EXPECT_TRUE(Arrow(lists.interval, +1));  // from no selection: the first entry
    EXPECT_EQ(lists.interval.ItemIndex(), 0);
    EXPECT_EQ(lists.interval.Edit(), EditOf("1000", 0, 4));
    EXPECT_FALSE(Arrow(lists.interval, -1));
    EXPECT_EQ(lists.interval.ItemIndex(), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Arrow(lists.interval, +1));
    EXPECT_EQ(lists.interval.SelectedText(), "100");
    EXPECT_FALSE(Arrow(lists.interval, +1));
    EXPECT_EQ(lists.interval.ItemIndex(), 4);
    EXPECT_TRUE(Arrow(lists.interval, -1));
    EXPECT_EQ(lists.interval.SelectedText(), "250");

    WindowLists fresh;
    EXPECT_TRUE(Arrow(fresh.unit, -1));  // up from no selection also picks the first
    EXPECT_EQ(fresh.unit.ItemIndex(), 0);
}

TEST_F(TypeAheadTest, StaleHighlightBeyondTheTextIsClamped)
{
    class Stale final : public ComboList {
    public:
        std::int32_t Count() const override { return 1; }
        std::string Item(std::int32_t i) const override { return i == 0 ? "Mb" : ""; }
        void Append(const std::string&) override {}
        std::int32_t ItemIndex() const override { return -1; }
        void SetItemIndex(std::int32_t) override {}
        EditState Edit() const override { return {"M", 40, 9}; }
        void SetEdit(const EditState&) override {}
    } stale;
    const KeyOutcome typed = TypeCharacter(stale, 'b');
    EXPECT_EQ(typed.itemIndex, 0);
    EXPECT_EQ(typed.edit.text, "Mb");
    const KeyOutcome back = Backspace(stale);
    EXPECT_EQ(back.edit.text, "");
}

}  // namespace
}  // namespace marlune::testing
