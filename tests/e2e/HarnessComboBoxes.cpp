// End-to-end harness, combo boxes (declared in Harness.h): their entries, selection and edit field, read by message.
#include "Harness.h"

namespace e2e {

// ---- combo boxes -----------------------------------------------------------

int CurSel(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }
int ItemCount(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0)); }

std::wstring ItemText(HWND combo, int index) {
  const LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, index, 0);
  // An index out of range gives CB_ERR (-1), which must not reach the size calculation below; the
  // caller gets the same empty string as for an empty entry.
  if (n == CB_ERR) return {};
  // The reported length leaves out the terminating null that CB_GETLBTEXT also writes: a
  // 6-character entry needs 7 places.
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(s.data()));
  s.resize(wcslen(s.c_str()));
  return s;
}

std::vector<std::wstring> Items(HWND combo) {
  std::vector<std::wstring> out;
  for (int i = 0, n = ItemCount(combo); i < n; ++i) out.push_back(ItemText(combo, i));
  return out;
}

std::wstring EditText(HWND combo) { return TextOf(combo); }
// Null for a combo without an edit field, such as a CBS_DROPDOWNLIST one.
HWND EditOf(HWND combo) { return FindWindowExW(combo, nullptr, L"Edit", nullptr); }
bool IsDropped(HWND combo) { return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }

// The drop-down list is no child of its combo, so it is sought by class among the process's
// visible top-level windows; closed lists are hidden and don't match.
HWND OpenList(DWORD pid) {
  for (HWND h : TopLevelWindows(pid, true))
    if (ClassOf(h) == L"ComboLBox") return h;
  return nullptr;
}

}  // namespace e2e
