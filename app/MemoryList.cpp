/*
 * Keeps a list's entries, selection and edit field as plain values, with nobody to tell of a
 * change. Selecting an entry copies its text into the edit field and marks it whole, whereas
 * SetEdit leaves the selected index alone.
 */
#include "app/MemoryList.h"

#include <algorithm>

#include "base/Exceptions.h"

namespace marlune {

MemoryList::MemoryList(const ListRow& row, std::size_t capacity) : MemoryList(Entries(row), row.initialText, capacity) {}

MemoryList::MemoryList(std::vector<std::string> entries, std::string initialText, std::size_t capacity)
    : entries_(std::move(entries)), capacity_(capacity)
{
    edit_.text = std::move(initialText);
    edit_.selStart = edit_.text.size();
}

std::int32_t MemoryList::Count() const { return static_cast<std::int32_t>(entries_.size()); }

std::string MemoryList::Item(std::int32_t index) const
{
    if (index < 0 || index >= Count())
        return {};
    return entries_[static_cast<std::size_t>(index)];
}

void MemoryList::Append(const std::string& text)
{
    if (entries_.size() >= capacity_)
        throw OutOfResources(kUnableToInsertLine);
    entries_.push_back(text);
}

void MemoryList::SetItemIndex(std::int32_t index)
{
    // Choosing the entry already selected does not restore edit text changed since through
    // SetEdit.
    if (index == index_)
        return;
    if (index < 0 || index >= Count()) {
        index_ = -1;
        return;  // the edit text is left as it was
    }
    index_ = index;
    edit_.text = entries_[static_cast<std::size_t>(index)];
    edit_.selStart = 0;
    edit_.selLength = edit_.text.size();
}

void MemoryList::SetEdit(const EditState& edit)
{
    edit_ = edit;
    // Start before length, as the length's limit depends on it: a text of 4 with start 3 and
    // length 5 ends as 3 and 1.
    edit_.selStart = std::min(edit_.selStart, edit_.text.size());
    edit_.selLength = std::min(edit_.selLength, edit_.text.size() - edit_.selStart);
}

}  // namespace marlune
