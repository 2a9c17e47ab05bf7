/*
 * Sends one intern request and blocks for its reply, so nothing is left outstanding on the
 * connection.
 */
#include "qt/XcbAtom_qt.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace marlune::qt {

xcb_atom_t XcbAtom(xcb_connection_t* c, const char* name, bool onlyIfExists)
{
    const auto cookie = xcb_intern_atom(c, onlyIfExists ? 1 : 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    // xcb hands the reply over to the caller; free also accepts the null of a failed request.
    std::free(reply);
    return atom;
}

}  // namespace marlune::qt
