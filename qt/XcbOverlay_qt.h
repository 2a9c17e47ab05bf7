#pragma once
// The reading's window as a bare X window on a connection of its own: no
// toolkit sees it, so a restack by another client costs nothing here. A new
// frame's pixels become the window's background, so the X server paints it
// without asking; an unchanged frame costs one raise request. Used from one
// thread at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "qt/FrameImage_qt.h"
#include "qt/OverlayFrame_qt.h"

struct xcb_connection_t;

namespace marlune::qt {

// One connection to the X server, closed exactly once; the server destroys
// what the connection made when it closes.
class XcbConnection {
public:
    explicit XcbConnection(xcb_connection_t* connection) noexcept : c_(connection) {}
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;
    xcb_connection_t* get() const noexcept { return c_; }

private:
    xcb_connection_t* c_;
};

class XcbOverlay {
public:
    // On the named display (empty: $DISPLAY). None without a display,
    // without the shape extension (clicks must fall through), or on a screen
    // whose pixels are not 32-bit BGRX.
    static std::unique_ptr<XcbOverlay> Open(const std::string& display);

    // Shows the image (the frame's bounds) where the frame's boxes are, maps
    // the window if needed and raises it; returns once the X server has done
    // so. Throws InvalidOperation when the server refused any of it or the
    // connection is gone.
    void Show(const FrameImage& image, const OverlayFrame& frame);
    // Throws InvalidOperation when the connection is gone.
    void Raise();
    bool Mapped() const noexcept { return mapped_; }
    // Whether the connection has failed for good (the server went away).
    bool Broken() const noexcept;
    std::uint32_t WindowId() const noexcept { return window_; }

    XcbOverlay(std::unique_ptr<XcbConnection> connection, std::uint32_t root, std::uint8_t depth,
               std::uint32_t visual);

private:
    void Create(const OverlayRect& at);
    void PutImage(std::uint32_t pixmap, const FrameImage& image);
    void ThrowOnError();

    std::unique_ptr<XcbConnection> connection_;
    std::uint32_t root_;
    std::uint8_t depth_;
    std::uint32_t visual_;
    std::uint32_t window_ = 0;
    std::uint32_t gc_ = 0;
    bool mapped_ = false;
    bool shaped_ = false;
};

}  // namespace marlune::qt
