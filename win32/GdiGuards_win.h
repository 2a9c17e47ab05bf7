#pragma once
// One owner per acquire/release pair of the drawing calls, so every path out
// of a paint step, exceptions included, gives back what it took.

#include <windows.h>

#include "base/UniqueResource.h"

namespace marlune::win {

inline void ReleaseScreenDc(HDC dc) noexcept { ::ReleaseDC(nullptr, dc); }

// The whole screen's device context: ScreenDc(::GetDC(nullptr)), given back
// with ReleaseDC.
using ScreenDc = UniqueResource<HDC, &ReleaseScreenDc>;

template <typename Handle>
void DeleteGdiObject(Handle handle) noexcept
{
    ::DeleteObject(handle);
}

// A font, brush or other GDI object we created, deleted with DeleteObject.
template <typename Handle>
using GdiObject = UniqueResource<Handle, &DeleteGdiObject<Handle>>;

using Font = GdiObject<HFONT>;
using Brush = GdiObject<HBRUSH>;

// An object selected into a device context and the one it replaced, which
// goes back in at the end.
struct SelectedObject {
    HDC dc;
    HGDIOBJ previous;
    bool operator==(const SelectedObject&) const = default;
};

inline void Deselect(SelectedObject s) noexcept { ::SelectObject(s.dc, s.previous); }

using Selection = UniqueResource<SelectedObject, &Deselect>;

// Selects the object; a refused selection has nothing to put back.
inline Selection Select(HDC dc, HGDIOBJ object) noexcept
{
    HGDIOBJ previous = ::SelectObject(dc, object);
    if (previous == nullptr || previous == HGDI_ERROR)
        return Selection();
    return Selection(SelectedObject{dc, previous});
}

}  // namespace marlune::win
