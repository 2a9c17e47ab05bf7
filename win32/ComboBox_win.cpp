#include "win32/ComboBox_win.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "base/Exceptions.h"
#include "app/TypeAhead.h"
#include "base/Cp1251.h"

namespace marlune::win {

namespace {
constexpr UINT_PTR kSubclassId = 0x4D4C;
}

ComboBox::~ComboBox()
{
    if (edit_)
        ::RemoveWindowSubclass(edit_, &ComboBox::EditProc, kSubclassId);
    if (combo_)
        ::RemoveWindowSubclass(combo_, &ComboBox::ComboProc, kSubclassId);
}

void ComboBox::Attach(HWND combo, std::function<void()> onSelect)
{
    combo_ = combo;
    onSelect_ = std::move(onSelect);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (::GetComboBoxInfo(combo_, &info)) {
        edit_ = info.hwndItem;
        list_ = info.hwndList;
    }
    controlProc_ = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(combo_, GWLP_WNDPROC));
    ::SetWindowSubclass(combo_, &ComboBox::ComboProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    if (edit_)
        ::SetWindowSubclass(edit_, &ComboBox::EditProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

LRESULT ComboBox::Ask(UINT msg, WPARAM wParam, LPARAM lParam) const
{
    // Our subclass passes these queries through untouched, and the subclass
    // chain costs a property look-up per message (a server round trip under
    // Wine): the painter asks five lists on every tick.
    if (controlProc_)
        return ::CallWindowProcW(controlProc_, combo_, msg, wParam, lParam);
    return ::SendMessageW(combo_, msg, wParam, lParam);
}

std::int32_t ComboBox::Count() const
{
    const LRESULT n = Ask(CB_GETCOUNT, 0, 0);
    return n < 0 ? 0 : static_cast<std::int32_t>(n);
}

std::string ComboBox::Item(std::int32_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= texts_.size())
        return {};
    return texts_[static_cast<std::size_t>(index)];
}

void ComboBox::Append(const std::string& text)
{
    const std::wstring wide = Cp1251ToWide(text);
    // What the control holds, as it reads back; made, and room for it taken,
    // before the entry goes in, so that nothing can fail after.
    std::string stored = WideToCp1251(wide);
    texts_.reserve(texts_.size() + 1);
    const LRESULT r = ::SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    if (r == CB_ERR || r == CB_ERRSPACE)
        throw OutOfResources(kUnableToInsertLine);
    texts_.push_back(std::move(stored));
}

std::int32_t ComboBox::ItemIndex() const { return static_cast<std::int32_t>(Ask(CB_GETCURSEL, 0, 0)); }

void ComboBox::SetItemIndex(std::int32_t index)
{
    if (index == ItemIndex())
        return;
    if (index < 0 || index >= Count())
        index = -1;
    ::SendMessageW(combo_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // The control highlights the new text even when it has no focus; a list
    // the user is not in should read plainly, from its first letter.
    if (edit_ && ::GetFocus() != edit_)
        ::SendMessageW(edit_, EM_SETSEL, 0, 0);
}

EditState ComboBox::Edit() const
{
    EditState edit;
    if (!edit_)
        return edit;
    const int length = ::GetWindowTextLengthW(edit_);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(edit_, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    edit.text = WideToCp1251(text);
    DWORD start = 0, end = 0;
    ::SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    edit.selStart = std::min<std::size_t>(start, edit.text.size());
    edit.selLength = std::min<std::size_t>(end > start ? end - start : 0, edit.text.size() - edit.selStart);
    return edit;
}

void ComboBox::SetEdit(const EditState& edit)
{
    if (!edit_)
        return;
    ::SetWindowTextW(edit_, Cp1251ToWide(edit.text).c_str());
    ::SendMessageW(edit_, EM_SETSEL, static_cast<WPARAM>(edit.selStart),
                   static_cast<LPARAM>(edit.selStart + edit.selLength));
}

bool ComboBox::Dropped() const { return ::SendMessageW(combo_, CB_GETDROPPEDSTATE, 0, 0) != 0; }

void ComboBox::OnSelChange()
{
    const std::int32_t index = ItemIndex();
    if (index < 0)
        return;
    const std::string text = Item(index);
    SetEdit({text, 0, text.size()});
    Select();
}

void ComboBox::FitDropDown(int maxRows)
{
    const int rows = std::clamp(Count(), 1, maxRows);
    const LRESULT itemHeight = ::SendMessageW(combo_, CB_GETITEMHEIGHT, 0, 0);
    RECT closed{};
    ::GetWindowRect(combo_, &closed);
    const int height = (closed.bottom - closed.top) + rows * static_cast<int>(itemHeight) + 2;
    ::SetWindowPos(combo_, nullptr, 0, 0, closed.right - closed.left, height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Returns true when the key was fully handled here.
bool ComboBox::OnEditKey(UINT msg, WPARAM key)
{
    if (msg == WM_KEYDOWN) {
        switch (key) {
        case VK_UP:
        case VK_DOWN:
            if (ApplyKeyOutcome(*this, ArrowStep(*this, key == VK_DOWN ? 1 : -1)))
                Select();
            return true;
        case VK_DELETE: ApplyKeyOutcome(*this, DeleteForward(*this)); return true;
        case VK_RETURN:
        case VK_ESCAPE:
            if (Dropped())
                ::SendMessageW(combo_, CB_SHOWDROPDOWN, FALSE, 0);
            return true;
        default: return false;
        }
    }

    // WM_CHAR
    const wchar_t ch = static_cast<wchar_t>(key);
    switch (ch) {
    case L'\b': ApplyKeyOutcome(*this, Backspace(*this)); return true;
    case L'\r':
    case L'\x1b':
    case L'\t':
    case 0x16:  // Ctrl+V
    case 0x18:  // Ctrl+X
    case 0x1a:  // Ctrl+Z
        return true;
    default: break;
    }
    if (ch < L' ')
        return false;  // Ctrl+C, Ctrl+A and the like change nothing
    const std::optional<char> narrow = Utf16CharToCp1251(static_cast<char16_t>(ch));
    if (!narrow) {
        ::MessageBeep(MB_OK);  // no such character in the lists' code page
        return true;
    }
    if (ApplyKeyOutcome(*this, TypeCharacter(*this, *narrow)))
        Select();
    return true;
}

LRESULT CALLBACK ComboBox::EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR data) noexcept
{
    auto* self = reinterpret_cast<ComboBox*>(data);
    try {
        switch (msg) {
        case WM_KEYDOWN:
        case WM_CHAR:
            if (self->OnEditKey(msg, wParam))
                return 0;
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            // Arriving, on every visit (Wine highlights on the first only):
            // the whole text highlighted, so the first letter typed chooses.
            // Leaving: the list reads plainly, from its first letter, instead
            // of keeping a highlight that no longer means anything.
            const LRESULT result = ::DefSubclassProc(hwnd, msg, wParam, lParam);
            ::SendMessageW(hwnd, EM_SETSEL, 0, msg == WM_SETFOCUS ? -1 : 0);
            return result;
        }
        case WM_PASTE:
        case WM_CUT:
        case WM_CLEAR:
        case WM_UNDO:
        case EM_UNDO:
            // Text may only change through the completion rules, which keep
            // the selection and the edit field in step.
            return 0;
        default: break;
        }
    } catch (...) {
        ::MessageBeep(MB_ICONERROR);
        return 0;
    }
    return ::DefSubclassProc(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK ComboBox::ComboProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                     DWORD_PTR data) noexcept
{
    auto* self = reinterpret_cast<ComboBox*>(data);
    if (msg == WM_COMMAND && reinterpret_cast<HWND>(lParam) == self->edit_) {
        const WORD code = HIWORD(wParam);
        // The control would otherwise re-select whatever entry the edit text
        // begins with; the selection is ours to decide.
        if (code == EN_CHANGE || code == EN_UPDATE)
            return 0;
    }
    return ::DefSubclassProc(hwnd, msg, wParam, lParam);
}

}  // namespace marlune::win
