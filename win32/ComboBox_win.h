#pragma once
// A real Win32 drop-down combo box as one of the program's lists. The control
// itself holds the entries and the selection; keys typed into its edit field
// go through the shared completion rules instead of the control's own.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "base/ComboList.h"

namespace marlune::win {

class ComboBox final : public ComboList {
public:
    ComboBox() = default;
    ComboBox(const ComboBox&) = delete;
    ComboBox& operator=(const ComboBox&) = delete;
    ~ComboBox() override;

    // Takes over a created combo box. onSelect runs for each user choice and
    // must not throw.
    void Attach(HWND combo, std::function<void()> onSelect);
    HWND Handle() const noexcept { return combo_; }
    HWND EditHandle() const noexcept { return edit_; }
    HWND ListHandle() const noexcept { return list_; }

    // The control reported a choice made with the mouse (or wheel, or page keys).
    void OnSelChange();
    // Opened list shows at most this many rows, at least one.
    void FitDropDown(int maxRows);

    std::int32_t Count() const override;
    std::string Item(std::int32_t index) const override;
    void Append(const std::string& text) override;
    std::int32_t ItemIndex() const override;
    void SetItemIndex(std::int32_t index) override;
    EditState Edit() const override;
    void SetEdit(const EditState& edit) override;

private:
    static LRESULT CALLBACK ComboProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR) noexcept;
    static LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR) noexcept;
    bool OnEditKey(UINT msg, WPARAM key);
    bool Dropped() const;
    // A read-only query answered by the control itself, past the subclasses.
    LRESULT Ask(UINT msg, WPARAM wParam, LPARAM lParam) const;
    void Select()
    {
        if (onSelect_)
            onSelect_();
    }

    HWND combo_ = nullptr;
    HWND edit_ = nullptr;
    HWND list_ = nullptr;
    WNDPROC controlProc_ = nullptr;  // the control's own procedure, under our subclass
    std::function<void()> onSelect_;
    // The entries' texts in Windows-1251, as Append added them (the only way
    // entries come in, none ever goes): every tick reads the drive list's
    // selected text, and asking the control costs three messages.
    std::vector<std::string> texts_;
};

}  // namespace marlune::win
