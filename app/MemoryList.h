#pragma once
// A list held in memory, with the same rules as the window's real lists. Used
// where there is no window: tests, benchmarks and headless tools.

#include <string>
#include <vector>

#include "base/ComboList.h"
#include "settings/ListTable.h"

namespace marlune {

class MemoryList final : public ComboList {
public:
    MemoryList(std::vector<std::string> entries, std::string initialText, std::size_t capacity = 32767);
    // The list as the window makes it from its row of the list table.
    explicit MemoryList(const ListRow& row, std::size_t capacity = 32767);

    std::int32_t Count() const override;
    std::string Item(std::int32_t index) const override;
    void Append(const std::string& text) override;
    std::int32_t ItemIndex() const override { return index_; }
    void SetItemIndex(std::int32_t index) override;
    EditState Edit() const override { return edit_; }
    void SetEdit(const EditState& edit) override;

private:
    std::vector<std::string> entries_;
    std::size_t capacity_;
    std::int32_t index_ = -1;
    EditState edit_;
};

}  // namespace marlune
