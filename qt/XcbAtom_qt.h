#pragma once
// Looking an X atom up by name, the one round trip both X clients here need.

#include <xcb/xcb.h>

namespace marlune::qt {

// The named atom, or XCB_ATOM_NONE when the server does not answer. With
// onlyIfExists the server makes no new atom: a name nobody interned yet is
// none, which tells the caller no client ever used it.
xcb_atom_t XcbAtom(xcb_connection_t* c, const char* name, bool onlyIfExists);

}  // namespace marlune::qt
