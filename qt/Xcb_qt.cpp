/*
 * Looks an atom up in one blocking round trip: the request goes out, then its reply is awaited and
 * freed on return.
 */
#include "qt/Xcb_qt.h"

#include <cstdint>
#include <cstring>

namespace marlune::qt {

xcb_atom_t XcbAtom(xcb_connection_t* c, const char* name, bool onlyIfExists)
{
    const auto cookie = xcb_intern_atom(c, onlyIfExists ? 1 : 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace marlune::qt
