#include "app/TypeAhead.h"

#include <algorithm>

#include "base/Cp1251.h"

namespace marlune {
namespace {

// The selection clamped to the text, so a stale highlight never reads past it.
void Clamp(EditState& edit)
{
    edit.selStart = std::min(edit.selStart, edit.text.size());
    edit.selLength = std::min(edit.selLength, edit.text.size() - edit.selStart);
}

KeyOutcome Unchanged(const ComboList& list) { return {list.ItemIndex(), list.Edit(), false}; }

}  // namespace

KeyOutcome TypeCharacter(const ComboList& list, char typed)
{
    EditState edit = list.Edit();
    Clamp(edit);
    const std::string search = (edit.selLength > 0 ? edit.text.substr(0, edit.selStart) : edit.text) + typed;
    const std::int32_t before = list.ItemIndex();
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        const std::string entry = list.Item(i);
        if (!StartsWithIgnoringCase(entry, search))
            continue;
        const EditState completed{search + entry.substr(search.size()), search.size(), entry.size() - search.size()};
        return {i, completed, i != before};
    }

    // No entry fits: the character replaces the highlight, or goes in at the caret.
    edit.text.replace(edit.selStart, edit.selLength, 1, typed);
    return {-1, {edit.text, edit.selStart + 1, 0}, false};
}

namespace {

// Backspace and Delete: the highlight goes, or else one character on the
// given side of the caret. Afterwards nothing is selected, unless the field
// was empty to begin with.
KeyOutcome Erase(const ComboList& list, bool forward)
{
    EditState edit = list.Edit();
    Clamp(edit);
    if (edit.text.empty())
        return Unchanged(list);

    std::size_t from = edit.selStart, count = edit.selLength;
    if (count == 0 && (forward || from > 0)) {
        count = 1;  // past the end, erase takes nothing
        from -= forward ? 0 : 1;
    }
    edit.text.erase(from, count);
    return {-1, {edit.text, from, 0}, false};
}

}  // namespace

KeyOutcome Backspace(const ComboList& list) { return Erase(list, false); }
KeyOutcome DeleteForward(const ComboList& list) { return Erase(list, true); }

KeyOutcome ArrowStep(const ComboList& list, int delta)
{
    const std::int32_t count = list.Count();
    const std::int32_t before = list.ItemIndex();
    if (count == 0)
        return Unchanged(list);
    const std::int32_t step = delta > 0 ? 1 : -1;
    const std::int32_t target = before < 0 || before >= count ? 0 : std::clamp(before + step, 0, count - 1);
    if (target == before)
        return Unchanged(list);
    const std::string text = list.Item(target);
    return {target, {text, 0, text.size()}, true};
}

bool ApplyKeyOutcome(ComboList& list, const KeyOutcome& outcome)
{
    list.SetItemIndex(outcome.itemIndex);
    list.SetEdit(outcome.edit);
    return outcome.raiseSelect;
}

}  // namespace marlune
