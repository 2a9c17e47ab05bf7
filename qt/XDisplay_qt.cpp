#include "qt/XDisplay_qt.h"

#include <cstring>
#include <xcb/xcb.h>

namespace marlune::qt {

std::optional<std::string> XDisplayProblem(const char* platform, const char* display)
{
    // The user's own choice of platform (offscreen, wayland, ...) is theirs
    // to answer for; xcb is what the overlay needs and what runs by default.
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0)
        return std::nullopt;
    if (!display || !*display)
        return std::string("cannot open the X display: DISPLAY is not set");
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (!failed)
        return std::nullopt;
    return "cannot open the X display \"" + std::string(display) + "\"";
}

}  // namespace marlune::qt
