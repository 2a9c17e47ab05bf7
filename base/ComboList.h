#pragma once
// One drop-down list as the rest of the program sees it. A list's entries and
// selection live in one place: the real control on Windows, the core's list
// model on Linux (whose control is only its view). Everything else reads and
// writes through this interface, so a list never has a shadow copy.

#include <cstddef>
#include <cstdint>
#include <string>

namespace marlune {

// The edit field: its text (Windows-1251 bytes) and the highlighted part.
struct EditState {
    std::string text;
    std::size_t selStart = 0;
    std::size_t selLength = 0;

    bool operator==(const EditState&) const = default;
};

class ComboList {
public:
    virtual ~ComboList() = default;

    virtual std::int32_t Count() const = 0;
    // The entry's text; empty for any position outside the list, -1 included.
    virtual std::string Item(std::int32_t index) const = 0;
    // Adds an entry at the end; throws OutOfResources when the list is full.
    virtual void Append(const std::string& text) = 0;

    // -1 when nothing is selected.
    virtual std::int32_t ItemIndex() const = 0;
    // Selects the entry and shows its text. The current position is a no-op, a
    // position outside the list leaves nothing selected. Never raises OnSelect.
    virtual void SetItemIndex(std::int32_t index) = 0;

    virtual EditState Edit() const = 0;
    // Changes only what the edit field shows; the selection is untouched.
    virtual void SetEdit(const EditState& edit) = 0;

    std::string SelectedText() const { return Item(ItemIndex()); }
};

}  // namespace marlune
