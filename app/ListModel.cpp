/*
 * Keeps a list's entries, selection and edit text, and tells observers of each change once it is
 * made. Setters that would change nothing tell nobody, so a view writing back what it was told
 * does not loop. Selecting an entry rewrites the edit text too, under a single Selection change.
 */
#include "app/ListModel.h"

#include <algorithm>

#include "base/Exceptions.h"

namespace marlune {

ListModel::ListModel(const ListRow& row, std::size_t capacity) : ListModel(Entries(row), row.initialText, capacity)
{
    edit_.selStart = 0;  // as the window's controls are set up (SetUpList)
}

ListModel::ListModel(std::vector<std::string> entries, std::string initialText, std::size_t capacity)
    : entries_(std::move(entries)), capacity_(capacity)
{
    edit_.text = std::move(initialText);
    edit_.selStart = edit_.text.size();
}

std::int32_t ListModel::Count() const { return static_cast<std::int32_t>(entries_.size()); }

std::string ListModel::Item(std::int32_t index) const
{
    if (index < 0 || index >= Count())
        return {};
    return entries_[static_cast<std::size_t>(index)];
}

void ListModel::Append(const std::string& text)
{
    // Checked first, so a full list stays unchanged and no observer is told.
    if (entries_.size() >= capacity_)
        throw OutOfResources(kUnableToInsertLine);
    entries_.push_back(text);
    Tell(ListChange::Entries);
}

void ListModel::SetItemIndex(std::int32_t index)
{
    const bool inside = index >= 0 && index < Count();
    // Picking the current index again keeps the edit text; with 3 entries, 7 counts as -1.
    if (index == index_ || (!inside && index_ == -1))
        return;
    index_ = inside ? index : -1;
    if (inside) {  // else the edit text is left as it was
        const std::string& text = entries_[static_cast<std::size_t>(index)];
        edit_ = {text, 0, text.size()};
    }
    Tell(ListChange::Selection);
}

void ListModel::SetEdit(const EditState& edit)
{
    EditState clamped = edit;
    // The start goes first because the length's limit depends on it: for "abc", start 5 and length
    // 2 become 3 and 0.
    clamped.selStart = std::min(clamped.selStart, clamped.text.size());
    clamped.selLength = std::min(clamped.selLength, clamped.text.size() - clamped.selStart);
    if (clamped == edit_)
        return;
    edit_ = std::move(clamped);
    Tell(ListChange::Edit);
}

void ListModel::AddObserver(ListObserver& observer) { observers_.push_back(&observer); }

void ListModel::RemoveObserver(ListObserver& observer) noexcept
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), &observer), observers_.end());
}

void ListModel::Tell(ListChange change)
{
    for (ListObserver* observer : observers_)
        observer->ListChanged(change);
}

}  // namespace marlune
