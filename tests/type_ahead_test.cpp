/*
 * Plays keys on in-memory combo lists and checks the edit text, its highlight, the selected entry
 * and whether a choice was raised. Each key takes two steps: TypeCharacter, Backspace,
 * DeleteForward or ArrowStep works out a KeyOutcome from the list's present state, then
 * ApplyKeyOutcome puts it into the list. The next key starts from that result, so the order of
 * keys matters. The hand-written tests look at the state between keys, while the table test plays
 * a whole key string and compares only the end state and the last choice.
 */
#include <string>

#include <gtest/gtest.h>

#include "app/TypeAhead.h"
#include "tests/support/Lists.h"
#include "tests/support/TypingCases.h"

namespace marlune::testing {
namespace {

// One key: the outcome is applied to the list, as the front ends do, and
// whether OnSelect ran is returned.
bool Type(ComboList& list, char c) { return ApplyKeyOutcome(list, TypeCharacter(list, c)); }
bool Back(ComboList& list) { return ApplyKeyOutcome(list, Backspace(list)); }
bool Arrow(ComboList& list, int delta) { return ApplyKeyOutcome(list, ArrowStep(list, delta)); }

// The numbers are the highlight's start and length, and length 0 is a bare caret. EditOf("1000",
// 1, 3) is a typed "1" with the completed "000" highlighted.
EditState EditOf(std::string text, std::size_t start, std::size_t length) { return {std::move(text), start, length}; }

class TypeAheadTest : public ::testing::Test {
protected:
    WindowLists lists;
};

TEST_F(TypeAheadTest, TimeOneThenZerosSelectsThousandOnce)
{
    lists.interval.SetItemIndex(2);  // "500", whole text highlighted
    ASSERT_EQ(lists.interval.Edit(), EditOf("500", 0, 3));
    // The key replaces the highlighted "500", leaving "1" to complete. Both "1000" (entry 0) and
    // "100" (entry 4) begin with it, and the first wins. The selection moves from 2 to 0, so a
    // choice is raised; the zeros that follow stay on entry 0 and raise none.
    EXPECT_TRUE(Type(lists.interval, '1'));
    EXPECT_EQ(lists.interval.ItemIndex(), 0);
    EXPECT_EQ(lists.interval.Edit(), EditOf("1000", 1, 3));
    EXPECT_FALSE(Type(lists.interval, '0'));
    EXPECT_EQ(lists.interval.Edit(), EditOf("1000", 2, 2));
    EXPECT_FALSE(Type(lists.interval, '0'));
    EXPECT_EQ(lists.interval.ItemIndex(), 0);
    EXPECT_EQ(lists.interval.Edit(), EditOf("1000", 3, 1));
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
    // The caret stands after "75", so Backspace removes the 5 and leaves "70" with the caret at 1.
    // The shortened text is not completed again, and the selection is dropped.
    lists.interval.SetEdit(EditOf("750", 2, 0));
    EXPECT_FALSE(Back(lists.interval));
    EXPECT_EQ(lists.interval.ItemIndex(), -1);
    EXPECT_EQ(lists.interval.Edit(), EditOf("70", 1, 0));

    lists.interval.SetEdit(EditOf("70", 0, 0));  // caret at the start: nothing to delete
    EXPECT_FALSE(Back(lists.interval));
    EXPECT_EQ(lists.interval.Edit(), EditOf("70", 0, 0));
}

TEST_F(TypeAheadTest, ArrowStepsClampAtTheEnds)
{
    EXPECT_TRUE(Arrow(lists.interval, +1));  // from no selection: the first entry
    EXPECT_EQ(lists.interval.ItemIndex(), 0);
    EXPECT_EQ(lists.interval.Edit(), EditOf("1000", 0, 4));
    EXPECT_FALSE(Arrow(lists.interval, -1));
    EXPECT_EQ(lists.interval.ItemIndex(), 0);
    // Four steps lead from entry 0 to entry 4, the last; one more changes nothing and so raises no
    // choice.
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
    // Reports a highlight at 40, 9 long, in a text of one character. Cut to the text, that is a
    // caret after "M": typing b gives "Mb", and Backspace gives an empty text. The setters do
    // nothing, so both calls start from the same state.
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

// The shared table of typing cases, on the in-memory lists.
class TypingTable : public ::testing::TestWithParam<TypingCase> {};

TEST_P(TypingTable, EndsWithTheEditTheSelectionAndTheLastChoice)
{
    const TypingCase& c = GetParam();
    WindowLists lists;
    ComboList& list = lists.List(c.list);
    const ListRow& row = Row(c.list);
    std::int32_t start = c.startIndex;
    // This start index is a marker, not a position: it is replaced by the place of the row's
    // default line in the list.
    if (start == kAsTheSettingsLeftIt)
        start = PositionOfLine(row, list, row.defaultLine);
    list.SetItemIndex(start);
    // Set after the index, because selecting an entry rewrites the edit with that entry's text,
    // fully highlighted.
    list.SetEdit({c.startText, c.selStart, c.selLength});

    // Stays empty until a key raises a choice, and each later choice overwrites it.
    std::optional<std::string> saved;
    std::string keys = c.keys;
    while (!keys.empty()) {
        KeyOutcome outcome;
        // rfind with position 0 matches only at the front of the string. The named keys are tried
        // before the single character, or "<BS>" would be typed as four characters; each erase
        // count is the length of its name.
        if (keys.rfind("<BS>", 0) == 0) {
            outcome = Backspace(list);
            keys.erase(0, 4);
        } else if (keys.rfind("<DEL>", 0) == 0) {
            outcome = DeleteForward(list);
            keys.erase(0, 5);
        } else if (keys.rfind("<UP>", 0) == 0) {
            outcome = ArrowStep(list, -1);
            keys.erase(0, 4);
        } else if (keys.rfind("<DOWN>", 0) == 0) {
            outcome = ArrowStep(list, +1);
            keys.erase(0, 6);
        } else {
            outcome = TypeCharacter(list, keys.front());
            keys.erase(0, 1);
        }
        if (ApplyKeyOutcome(list, outcome))
            saved = LineText(row, list);
    }

    EXPECT_EQ(list.ItemIndex(), c.index);
    EXPECT_EQ(list.Edit(), EditOf(c.text, c.highlightStart, c.highlightLength));
    // A null expectation means that no choice may be raised. It needs its own branch, since a
    // std::string cannot be built from a null pointer.
    if (c.saved == nullptr)
        EXPECT_FALSE(saved.has_value()) << *saved;
    else
        EXPECT_EQ(saved, std::optional<std::string>(c.saved));
}

INSTANTIATE_TEST_SUITE_P(Cases, TypingTable, ::testing::ValuesIn(kTypingCases),
                         [](const ::testing::TestParamInfo<TypingCase>& info) { return TestNameOf(info.param); });

}  // namespace
}  // namespace marlune::testing
