#pragma once
// What every X client here shares: one owner for a connection and one for
// whatever libxcb hands over to be freed (a reply, an event, an error), and
// looking an atom up by name.

#include <xcb/xcb.h>

#include <cstdlib>

#include "base/UniqueResource.h"

namespace marlune::qt {

namespace detail {
inline void Disconnect(xcb_connection_t* c) noexcept { xcb_disconnect(c); }
template <typename T>
void FreeXcb(T* p) noexcept
{
    std::free(p);
}
}  // namespace detail

// The server destroys what a connection made when it closes.
using XcbConnection = UniqueResource<xcb_connection_t*, &detail::Disconnect>;
template <typename T>
using XcbReply = UniqueResource<T*, &detail::FreeXcb<T>>;

// The named atom, or XCB_ATOM_NONE when the server does not answer. With
// onlyIfExists the server makes no new atom: a name nobody interned yet is
// none, which tells the caller no client ever used it.
xcb_atom_t XcbAtom(xcb_connection_t* c, const char* name, bool onlyIfExists);

}  // namespace marlune::qt
