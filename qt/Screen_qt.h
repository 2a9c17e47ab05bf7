#pragma once
// The screen seam on X11. There is no drawing surface over the whole screen
// that survives a compositor, so the reading lives in a small override-
// redirect window at the overlay position: above all windows, without input,
// focus or taskbar entry, raised on every tick. The window keeps its pixels,
// so a tick that paints what the window already shows only raises it.

#include <QFont>
#include <QImage>
#include <QStaticText>
#include <QWidget>

#include <memory>
#include <string>
#include <unordered_map>

#include "app/OverlayFrame.h"
#include "overlay/Screen.h"

struct xcb_connection_t;

namespace marlune::qt {

// The overlay font: "Arial Black" (or fontconfig's stand-in) with an em
// height of 10 points at the screen's vertical resolution.
QFont OverlayFont(double dpi);

// Each text's glyph layout and advance, made once and kept while the text
// recurs; a handful of texts is all a run ever shows.
class TextCache {
public:
    explicit TextCache(const QFont& font);
    struct Entry {
        QStaticText layout;
        int width = 0;
    };
    const Entry& Get(const std::string& text);
    int CellHeight() const noexcept { return cellHeight_; }
    const QFont& Font() const noexcept { return font_; }

private:
    QFont font_;
    int cellHeight_;
    std::unordered_map<std::string, Entry> entries_;
};

// Paints a frame with its bounds' top left at origin.
void PaintFrame(QPainter& painter, const OverlayFrame& frame, QPoint origin, TextCache& texts);

class OverlayWindow final : public QWidget {
public:
    explicit OverlayWindow(TextCache& texts);
    // Shows the frame and raises the window; repaints only what changed.
    void Present(const OverlayFrame& frame);
    const OverlayFrame& Shown() const noexcept { return shown_; }
    int Repaints() const noexcept { return repaints_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Raise();

    TextCache& texts_;
    xcb_connection_t* connection_;  // null off X11
    OverlayFrame shown_;
    int repaints_ = 0;
};

class OverlayScreen final : public Screen {
public:
    // The screen's resolution is read here, once.
    OverlayScreen();
    ~OverlayScreen() override;
    OverlayScreen(const OverlayScreen&) = delete;
    OverlayScreen& operator=(const OverlayScreen&) = delete;

    std::unique_ptr<ScreenSurface> Acquire() override;
    Colour SystemColourValue(std::uint32_t number) const override;

    // A tick's paint steps collect between these; the end shows them.
    void BeginTick() { pending_.Clear(); }
    void EndTick();

    // What the paint steps since BeginTick made, and its pixels as the window
    // paints them (for checks that compare the screen with it).
    const OverlayFrame& Pending() const noexcept { return pending_; }
    QImage Render(const OverlayFrame& frame);
    TextCache& Texts() noexcept { return texts_; }
    // Null until the first tick has painted.
    OverlayWindow* Window() noexcept { return window_.get(); }

private:
    friend class OverlaySurface;
    TextCache texts_;
    OverlayFrame pending_;
    std::unique_ptr<OverlayWindow> window_;
};

}  // namespace marlune::qt
