#pragma once
// One of the window's lists as data: its entries, its selection and what its
// edit field shows. The settings load, the drive scan, the tick and the
// completion rules all work on it, whether or not a control shows it yet; a
// control that does is only its view, told of every change.

#include <cstdint>
#include <string>
#include <vector>

#include "base/ComboList.h"
#include "settings/ListTable.h"

namespace marlune {

enum class ListChange { Entries, Selection, Edit };

class ListObserver {
public:
    // Runs after the change; a Selection change has set the edit field too.
    virtual void ListChanged(ListChange change) = 0;

protected:
    ~ListObserver() = default;
};

class ListModel final : public ComboList {
public:
    ListModel(std::vector<std::string> entries, std::string initialText, std::size_t capacity = 32767);
    // The list as the window makes it from its row of the list table.
    explicit ListModel(const ListRow& row, std::size_t capacity = 32767);
    // Its observers hold its address.
    ListModel(const ListModel&) = delete;
    ListModel& operator=(const ListModel&) = delete;

    std::int32_t Count() const override;
    std::string Item(std::int32_t index) const override;
    void Append(const std::string& text) override;
    std::int32_t ItemIndex() const override { return index_; }
    void SetItemIndex(std::int32_t index) override;
    EditState Edit() const override { return edit_; }
    void SetEdit(const EditState& edit) override;

    // The observer must stay until it is removed again or the list is gone;
    // none is added or removed while the observers are told of a change.
    void AddObserver(ListObserver& observer);
    void RemoveObserver(ListObserver& observer) noexcept;

private:
    void Tell(ListChange change);

    std::vector<std::string> entries_;
    std::size_t capacity_;
    std::int32_t index_ = -1;
    EditState edit_;
    std::vector<ListObserver*> observers_;
};

}  // namespace marlune
