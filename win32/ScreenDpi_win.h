#pragma once
// The screen's vertical dots per inch, which both the overlay's font and the
// window's layout scale by.

#include <windows.h>

#include "win32/GdiGuards_win.h"

namespace marlune::win {

// 96, the unscaled screen, where no screen device context can be had.
inline int ScreenDpi()
{
    ScreenDc dc(::GetDC(nullptr));
    return dc ? ::GetDeviceCaps(dc.get(), LOGPIXELSY) : 96;
}

}  // namespace marlune::win
