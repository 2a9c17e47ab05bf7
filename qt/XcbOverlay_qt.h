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
#include "qt/Xcb_qt.h"

namespace marlune::qt {

class XcbOverlay {
public:
    // On the named display (empty: $DISPLAY). Throws InvalidOperation
    // without a display, without the shape extension (clicks must fall
    // through), or on a screen whose pixels are not 32-bit BGRX.
    static std::unique_ptr<XcbOverlay> Open(const std::string& display);

    // Sends the image (the frame's bounds) to be shown where the frame's
    // boxes are, mapping the window if needed and raising it, and returns
    // without waiting: Delivered says later whether the server did it all (of
    // this Show, once another followed before its answer came, nothing ever
    // will). Throws InvalidOperation when the connection is gone.
    void Show(const FrameImage& image, const OverlayFrame& frame);
    // Throws InvalidOperation when the connection is gone.
    void Raise();

    enum class Delivery { Pending, Done, Failed };
    // What became of the last Show: Pending until its answer came (or none is
    // awaited), then Done, or Failed when the server refused any request
    // since the one before; with wait, once the server has answered.
    Delivery Delivered(bool wait = false);
    // Whether the connection has failed for good (the server went away).
    bool Broken() const noexcept { return xcb_connection_has_error(connection_.get()) != 0; }
    std::uint32_t WindowId() const noexcept { return window_; }

    XcbOverlay(XcbConnection connection, std::uint32_t root, std::uint8_t depth, std::uint32_t visual);

private:
    void Create(const OverlayRect& at);
    void PutImage(std::uint32_t pixmap, const FrameImage& image);

    XcbConnection connection_;
    std::uint32_t root_;
    std::uint8_t depth_;
    std::uint32_t visual_;
    std::uint32_t window_ = 0;
    std::uint32_t gc_ = 0;
    bool mapped_ = false;
    bool shaped_ = false;
    bool inFlight_ = false;
    unsigned int sync_ = 0;  // the request whose answer follows the last Show's requests
};

}  // namespace marlune::qt
