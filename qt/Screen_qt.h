#pragma once
// The screen seam on X11. There is no drawing surface over the whole screen
// that survives a compositor, so the reading lives in a small bare override-
// redirect window at the overlay position, on an X connection of its own:
// above all windows, without input, focus or taskbar entry, raised on every
// tick. A tick's paint steps become the boxes of one frame; at the tick's end
// a frame unlike the one on the screen is composed from the glyph cache and
// becomes the window's background, and any frame raises the window. No Qt
// text, painter or event loop takes part: the tick's thread does it all.
//
// Threads: made on the window's thread, which alone reads the screen's
// width and the desktop's colours off Qt (CurrentScreenFacts); from then on
// only the thread that ticks hands them in, acquires, paints and ends ticks.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "overlay/Screen.h"
#include "qt/FrameImage_qt.h"
#include "qt/GlyphCache_qt.h"
#include "qt/OverlayFrame_qt.h"
#include "qt/XcbOverlay_qt.h"

namespace marlune::qt {

// What a tick knows of the screen, from the window's thread.
struct ScreenFacts {
    bool available = false;          // whether there is a screen to paint on
    std::int32_t left = 0, top = 0;  // the primary screen's corner on the X screen
    std::int32_t width = 0;          // of the primary screen, in pixels
    // The RGB values of the scheme's colours a tick asks for.
    Colour desktop = 0;
    Colour windowText = 0;
};

// The colour that stands for a system colour: the desktop has no colour
// table of its own, so the application palette, which follows the desktop's
// colour scheme, stands in for it. On the window's thread.
Colour DesktopColour(SystemColourId id);
// The primary screen's place and width and the system colours. On the
// window's thread.
ScreenFacts CurrentScreenFacts();

class OverlayScreen final : public Screen {
public:
    // The screen's resolution is read here, once, off Qt's primary screen.
    OverlayScreen();
    // At this resolution, on this X display (empty: $DISPLAY).
    OverlayScreen(double dpi, std::string display);

    void SetFacts(const ScreenFacts& facts) { facts_ = facts; }

    std::unique_ptr<ScreenSurface> Acquire() override;
    Colour SystemColourValue(SystemColourId id) const override;

    // A tick's paint steps collect between these. The end shows them: a
    // frame unlike what the screen shows (or is about to) is sent to the X
    // server, and counts as shown once the server has answered for it, which
    // a later tick hears without waiting; a frame sent while the one before
    // is still on its way takes its place, and only the later one counts. A
    // frame that did not reach the screen is drawn again at the next tick,
    // and that tick throws InvalidOperation; so does one that cannot reach
    // the server at all.
    void BeginTick() noexcept { pending_.Clear(); }
    void EndTick();
    // Waits until the server has answered for the frame sent last (for one
    // that must be on the screen before anything else happens); throws as
    // EndTick does.
    void Settle();

    // What reached the screen last, and how many frames did (for checks,
    // from any thread).
    OverlayFrame Shown() const;
    int Draws() const noexcept { return draws_.load(); }
    // The window, 0 until the first frame was sent.
    std::uint32_t WindowId() const noexcept { return x_ ? x_->WindowId() : 0; }
    GlyphCache& Glyphs() noexcept { return glyphs_; }

private:
    friend class OverlaySurface;
    // Takes in what the server said of the frame sent last; false when it
    // failed to reach the screen.
    bool Take(XcbOverlay::Delivery delivery);
    void Forget();

    std::string display_;
    GlyphCache glyphs_;
    ScreenFacts facts_;
    OverlayFrame pending_;
    mutable std::mutex shownMutex_;
    std::optional<OverlayFrame> shown_;  // written under shownMutex_, on the drawing thread
    std::optional<OverlayFrame> sent_;   // on its way to the screen
    std::atomic<int> draws_{0};
    // Kept, so that its pixels' storage serves every changed tick; a changed
    // tick still allocates (the frames' copies, the requests' rows).
    FrameImage image_;
    std::unique_ptr<XcbOverlay> x_;
};

}  // namespace marlune::qt
