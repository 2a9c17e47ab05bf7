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
    lists.time.SetItemIndex(2);  // "500", whole text highlighted
    ASSERT_EQ(lists.time.Edit(), EditOf("500", 0, 3));
    EXPECT_TRUE(Type(lists.time, '1'));
    EXPECT_EQ(lists.time.ItemIndex(), 0);
    EXPECT_EQ(lists.time.Edit(), EditOf("1000", 1, 3));
    EXPECT_FALSE(Type(lists.time, '0'));
    EXPECT_EQ(lists.time.Edit(), EditOf("1000", 2, 2));
    EXPECT_FALSE(Type(lists.time, '0'));
    EXPECT_EQ(lists.time.ItemIndex(), 0);
    EXPECT_EQ(lists.time.Edit(), EditOf("1000", 3, 1));
}

TEST_F(TypeAheadTest, TypingTheSelectedEntrysFirstCharacterRaisesNothing)
{
    lists.time.SetItemIndex(0);  // "1000" already selected
    EXPECT_FALSE(Type(lists.time, '1'));
    EXPECT_EQ(lists.time.ItemIndex(), 0);
}

TEST_F(TypeAheadTest, TimeWithNoSelectionRaisesOnCompletion)
{
    lists.time.SetEdit(EditOf("500", 0, 3));
    ASSERT_EQ(lists.time.ItemIndex(), -1);
    EXPECT_TRUE(Type(lists.time, '2'));
    EXPECT_EQ(lists.time.SelectedText(), "250");
}

TEST_F(TypeAheadTest, LowerCaseDriveLetterKeepsTheSelectionAndShowsWhatWasTyped)
{
    lists.disk.SetItemIndex(0);
    ASSERT_EQ(lists.disk.Edit(), EditOf("C:", 0, 2));
    EXPECT_FALSE(Type(lists.disk, 'c'));
    EXPECT_EQ(lists.disk.ItemIndex(), 0);
    EXPECT_EQ(lists.disk.Edit(), EditOf("c:", 1, 1));
}

TEST_F(TypeAheadTest, CharacterThatFitsNoEntryGoesInAsTyped)
{
    lists.size.SetItemIndex(1);
    lists.size.SetEdit(EditOf("Mb", 2, 0));  // caret behind "Mb", nothing highlighted
    EXPECT_FALSE(Type(lists.size, 'x'));
    EXPECT_EQ(lists.size.ItemIndex(), -1);
    EXPECT_EQ(lists.size.Edit().text, "Mbx");
    EXPECT_EQ(lists.size.Edit().selLength, 0u);
}

TEST_F(TypeAheadTest, WithNothingHighlightedTheWholeTextIsTheSearchWhereverTheCaret)
{
    lists.time.SetEdit(EditOf("10", 0, 0));  // caret at the start
    EXPECT_TRUE(Type(lists.time, '0'));
    EXPECT_EQ(lists.time.SelectedText(), "1000");
    EXPECT_EQ(lists.time.Edit(), EditOf("1000", 3, 1));
}

TEST_F(TypeAheadTest, NoFitReplacesTheHighlight)
{
    lists.fon.SetItemIndex(0);  // "White", all highlighted
    EXPECT_FALSE(Type(lists.fon, 'q'));
    EXPECT_EQ(lists.fon.ItemIndex(), -1);
    EXPECT_EQ(lists.fon.Edit(), EditOf("q", 1, 0));
}

TEST_F(TypeAheadTest, CyrillicIsMatchedWithoutRegardToCase)
{
    lists.style.SetEdit(EditOf(kFree, 0, kFree.size()));
    EXPECT_TRUE(Type(lists.style, '\xF1'));  // lower-case es
    EXPECT_EQ(lists.style.ItemIndex(), 1);
    EXPECT_EQ(lists.style.Edit(), EditOf("\xF1\xE2\xEE\xE1\xEE\xE4\xED\xEE", 1, 7));
    lists.style.SetEdit(EditOf(kFree, 0, kFree.size()));
    EXPECT_TRUE(Type(lists.style, '\xE7'));  // lower-case ze: "Занято"
    EXPECT_EQ(lists.style.SelectedText(), kUsed);
    EXPECT_FALSE(Type(lists.style, '\xC0'));  // upper-case a, the next letter
    EXPECT_EQ(lists.style.Edit(), EditOf("\xE7\xC0\xED\xFF\xF2\xEE", 2, 4));
}

TEST_F(TypeAheadTest, FirstEntryInListOrderWins)
{
    lists.fon.SetEdit(EditOf("", 0, 0));
    EXPECT_TRUE(Type(lists.fon, 'b'));
    EXPECT_EQ(lists.fon.SelectedText(), "Black");  // before "Blue" and "BG"
    EXPECT_TRUE(Type(lists.fon, 'g'));
    EXPECT_EQ(lists.fon.ItemIndex(), 16);
    EXPECT_EQ(lists.fon.Edit(), EditOf("bg", 2, 0));
}

TEST_F(TypeAheadTest, BackspaceLeavesNoSelectionAndRaisesNothing)
{
    lists.size.SetItemIndex(0);
    EXPECT_FALSE(Back(lists.size));  // deletes the highlighted "Gb"
    EXPECT_EQ(lists.size.ItemIndex(), -1);
    EXPECT_EQ(lists.size.Edit(), EditOf("", 0, 0));
    EXPECT_FALSE(Back(lists.size));  // an empty field stays empty
    EXPECT_EQ(lists.size.Edit(), EditOf("", 0, 0));

    lists.time.SetItemIndex(1);
    lists.time.SetEdit(EditOf("750", 2, 0));
    EXPECT_FALSE(Back(lists.time));
    EXPECT_EQ(lists.time.ItemIndex(), -1);
    EXPECT_EQ(lists.time.Edit(), EditOf("70", 1, 0));

    lists.time.SetEdit(EditOf("70", 0, 0));  // caret at the start: nothing to delete
    EXPECT_FALSE(Back(lists.time));
    EXPECT_EQ(lists.time.Edit(), EditOf("70", 0, 0));
}

TEST_F(TypeAheadTest, BackspaceOnAnEmptyFieldKeepsTheSelection)
{
    lists.size.SetItemIndex(0);
    lists.size.SetEdit(EditOf("", 0, 0));
    EXPECT_FALSE(Back(lists.size));
    EXPECT_EQ(lists.size.ItemIndex(), 0);
}

TEST_F(TypeAheadTest, DeleteForwardMirrorsBackspace)
{
    lists.time.SetItemIndex(1);
    lists.time.SetEdit(EditOf("750", 0, 0));
    EXPECT_FALSE(ApplyKeyOutcome(lists.time, DeleteForward(lists.time)));
    EXPECT_EQ(lists.time.ItemIndex(), -1);
    EXPECT_EQ(lists.time.Edit().text, "50");
}

TEST_F(TypeAheadTest, ArrowStepsClampAtTheEnds)
{
    EXPECT_TRUE(Arrow(lists.time, +1));  // from no selection: the first entry
    EXPECT_EQ(lists.time.ItemIndex(), 0);
    EXPECT_EQ(lists.time.Edit(), EditOf("1000", 0, 4));
    EXPECT_FALSE(Arrow(lists.time, -1));
    EXPECT_EQ(lists.time.ItemIndex(), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Arrow(lists.time, +1));
    EXPECT_EQ(lists.time.SelectedText(), "100");
    EXPECT_FALSE(Arrow(lists.time, +1));
    EXPECT_EQ(lists.time.ItemIndex(), 4);
    EXPECT_TRUE(Arrow(lists.time, -1));
    EXPECT_EQ(lists.time.SelectedText(), "250");

    WindowLists fresh;
    EXPECT_TRUE(Arrow(fresh.size, -1));  // up from no selection also picks the first
    EXPECT_EQ(fresh.size.ItemIndex(), 0);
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
