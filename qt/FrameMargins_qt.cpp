#include "qt/FrameMargins_qt.h"

#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdint>

#include "qt/Xcb_qt.h"

namespace marlune::qt {

namespace {

// The announced extents (left, right, top, bottom, in X pixels); all zero
// when there are none to read.
QMargins AnnouncedExtents(xcb_connection_t* c, xcb_window_t window)
{
    // Only if the atom exists: a manager that never made it announced nothing.
    const xcb_atom_t atom = XcbAtom(c, "_NET_FRAME_EXTENTS", true);
    if (atom == XCB_ATOM_NONE)
        return {};
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) != 4 * 4)
        return {};
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // A manager's nonsense (a frame wider than the X coordinate space) is no frame.
    for (int i = 0; i < 4; ++i) {
        if (v[i] > 32767)
            return {};
    }
    return {static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]), static_cast<int>(v[3])};
}

}  // namespace

QMargins FrameMargins(const QWidget& window)
{
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    const QMargins known(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    if (!known.isNull())
        return known;
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (c == nullptr || !window.internalWinId())
        return known;
    const QMargins x = AnnouncedExtents(c, static_cast<xcb_window_t>(window.internalWinId()));
    const double ratio = window.devicePixelRatioF();
    auto logical = [ratio](int v) { return static_cast<int>(std::lround(v / ratio)); };
    return {logical(x.left()), logical(x.top()), logical(x.right()), logical(x.bottom())};
}

}  // namespace marlune::qt
