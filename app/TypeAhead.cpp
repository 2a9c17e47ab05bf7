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

    std::string search;
    if (edit.selLength > 0)
        search = edit.text.substr(0, edit.selStart);
    else
        search = edit.text;
    search.push_back(typed);

    const std::int32_t before = list.ItemIndex();
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        const std::string entry = list.Item(i);
        if (!StartsWithIgnoringCase(entry, search))
            continue;
        KeyOutcome out;
        out.itemIndex = i;
        out.edit.text = search + entry.substr(search.size());
        out.edit.selStart = search.size();
        out.edit.selLength = entry.size() - search.size();
        out.raiseSelect = (i != before);
        return out;
    }

    // No entry fits: the character replaces the highlight, or goes in at the caret.
    KeyOutcome out;
    out.itemIndex = -1;
    out.edit.text = edit.text;
    out.edit.text.replace(edit.selStart, edit.selLength, 1, typed);
    out.edit.selStart = edit.selStart + 1;
    out.edit.selLength = 0;
    return out;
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

    KeyOutcome out;
    out.itemIndex = -1;
    out.edit = edit;
    out.edit.selLength = 0;
    if (edit.selLength > 0) {
        out.edit.text.erase(edit.selStart, edit.selLength);
    } else if (forward) {
        out.edit.text.erase(edit.selStart, 1);
    } else if (edit.selStart > 0) {
        out.edit.text.erase(edit.selStart - 1, 1);
        out.edit.selStart = edit.selStart - 1;
    }
    return out;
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

    std::int32_t target;
    if (before < 0 || before >= count)
        target = 0;
    else
        target = std::clamp(before + (delta > 0 ? 1 : -1), 0, count - 1);
    if (target == before)
        return Unchanged(list);

    KeyOutcome out;
    out.itemIndex = target;
    out.edit.text = list.Item(target);
    out.edit.selStart = 0;
    out.edit.selLength = out.edit.text.size();
    out.raiseSelect = true;
    return out;
}

bool ApplyKeyOutcome(ComboList& list, const KeyOutcome& outcome)
{
    list.SetItemIndex(outcome.itemIndex);
    list.SetEdit(outcome.edit);
    return outcome.raiseSelect;
}

}  // namespace marlune
