// End-to-end harness, list handling with real input (declared in Harness.h): opening a list and clicking its entries.
#include "Harness.h"

namespace e2e {

// ---- list handling with real input -------------------------------------------

HWND DropDown(HWND combo, DWORD pid) {
  const RECT r = WindowRect(combo);
  const int arrowX = r.right - GetSystemMetrics(SM_CXVSCROLL) / 2 - 2;
  HWND list = nullptr;
  // Right after another list closed, Wine can take the first click for the
  // end of that list's mouse capture; a user would simply click again.
  for (int attempt = 0; attempt < 3 && !list; ++attempt) {
    if (attempt > 0) Sleep(300);
    MouseClick(arrowX, (r.top + r.bottom) / 2);
    WaitUntil([&] { return (list = OpenList(pid)) != nullptr && IsDropped(combo); }, std::chrono::seconds(1));
    if (!IsDropped(combo)) list = nullptr;
  }
  return list;
}

bool ClickEntry(HWND list, int index) {
  const int itemHeight = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  RECT client{};
  GetClientRect(list, &client);
  const int rows = itemHeight > 0 ? client.bottom / itemHeight : 0;
  if (rows <= 0) return false;
  for (int tries = 0; tries < 20; ++tries) {
    const int top = static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
    if (index >= top && index < top + rows) {
      POINT p{client.right / 2, (index - top) * itemHeight + itemHeight / 2};
      ClientToScreen(list, &p);
      MouseClick(p.x, p.y);
      return true;
    }
    // Scroll the list with the wheel over it, as a user would.
    POINT c{client.right / 2, client.bottom / 2};
    ClientToScreen(list, &c);
    SetCursorPos(c.x, c.y);
    MouseWheel(index < top ? WHEEL_DELTA : -WHEEL_DELTA);
    Settle(100);
  }
  return false;
}

bool PickEntry(HWND combo, DWORD pid, int index) {
  // Wine now and then takes a click that follows the opening closely for the
  // end of the opening's mouse capture and just closes the list; a user would
  // open it and click again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    HWND list = DropDown(combo, pid);
    if (!list) continue;
    if (!ClickEntry(list, index)) return false;
    if (WaitUntil([&] { return !IsDropped(combo) && SendMessageW(combo, CB_GETCURSEL, 0, 0) == index; },
                  std::chrono::seconds(1)))
      return true;
    Sleep(300);
  }
  return false;
}

void FocusEdit(HWND combo) {
  HWND edit = EditOf(combo);
  const RECT r = WindowRect(edit ? edit : combo);
  const DWORD thread = GetWindowThreadProcessId(combo, nullptr);
  // Like a list's entries, a click into the field can be taken for the end of
  // another list's mouse capture; click again until the field has the focus.
  for (int attempt = 0; attempt < 3; ++attempt) {
    MouseClick(r.left + 4, (r.top + r.bottom) / 2);
    if (!edit || WaitUntil([&] { return FocusOf(thread) == edit; }, std::chrono::seconds(1))) return;
    Sleep(300);
  }
}

}  // namespace e2e
