#pragma once
// The screen seam on X11. There is no drawing surface over the whole screen
// that survives a compositor, so the reading lives in a small override-
// redirect window at the overlay position: above all windows, without input,
// focus or taskbar entry, raised on every tick. The window keeps its pixels,
// so a tick that paints what the window already shows only raises it. On X11
// that window is a bare one on a connection of its own, which the tick's
// thread may raise; elsewhere a widget.

#include <QFont>
#include <QImage>
#include <QStaticText>
#include <QWidget>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "app/RecordingScreen.h"
#include "overlay/Screen.h"
#include "qt/OverlayFrame_qt.h"
#include "qt/XcbOverlay_qt.h"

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

// How wide the overlay paints a text, for a tick on its own thread: a cache
// of its own, made there at the first question, measures as TextCache does.
class TextWidths final : public TextMeasure {
public:
    explicit TextWidths(double dpi) noexcept : dpi_(dpi) {}
    std::int32_t Width(std::string_view text) override;

private:
    double dpi_;
    std::unique_ptr<TextCache> texts_;
};

// Paints a frame with its bounds' top left at origin.
void PaintFrame(QPainter& painter, const OverlayFrame& frame, QPoint origin, TextCache& texts);

class OverlayWindow final : public QWidget {
public:
    OverlayWindow();
    // Shows the frame, drawn in the image, and raises the window; repaints
    // only what changed.
    void Present(const OverlayFrame& frame, const QImage& image);
    void Raise();
    const OverlayFrame& Shown() const noexcept { return shown_; }
    int Repaints() const noexcept { return repaints_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    xcb_connection_t* connection_;  // null off X11
    OverlayFrame shown_;
    QImage image_;
    int repaints_ = 0;
};

// The colour that stands for a system colour: the desktop has no colour
// table of its own, so the application palette, which follows the desktop's
// colour scheme, stands in for it. On the window's thread.
Colour DesktopColour(SystemColourId id);
// The primary screen's width and the system colours, for a tick on another
// thread. On the window's thread.
ScreenFacts CurrentScreenFacts();

class OverlayScreen final : public Screen {
public:
    // The screen's resolution is read here, once.
    OverlayScreen();
    ~OverlayScreen() override;
    OverlayScreen(const OverlayScreen&) = delete;
    OverlayScreen& operator=(const OverlayScreen&) = delete;

    std::unique_ptr<ScreenSurface> Acquire() override;
    Colour SystemColourValue(SystemColourId id) const override;

    // A tick's paint steps collect between these; the end shows them. On the
    // window's thread.
    void BeginTick() { pending_.Clear(); }
    void EndTick();
    // Paints the steps another thread wrote down, as one tick.
    void Replay(const PaintSteps& steps);
    // Raises what is shown. On the window's thread.
    void Raise();
    // Raises the bare X window from any thread; false when there is none
    // shown (the widget, or nothing yet), which only the window's thread
    // may raise.
    bool RaiseX();

    // A frame's pixels as the window shows them (for checks that compare the
    // screen with it).
    QImage Render(const OverlayFrame& frame);
    TextCache& Texts() noexcept { return texts_; }
    // The vertical resolution the overlay font was made for.
    double Dpi() const noexcept { return dpi_; }
    // The window off X11 (and where the X server's pixels are not 32-bit
    // BGRX); null until the first tick has shown it there.
    OverlayWindow* Window() noexcept { return window_.get(); }

private:
    friend class OverlaySurface;

    double dpi_;
    TextCache texts_;
    OverlayFrame pending_;
    OverlayFrame last_;  // what the last tick showed
    bool shownOnce_ = false;
    bool tryX_;
    std::mutex xMutex_;  // the X window may be raised from the tick's thread
    std::unique_ptr<XcbOverlay> x_;  // guarded by xMutex_
    std::unique_ptr<OverlayWindow> window_;
    QImage canvas_;  // kept, so that its paint engine is made once
};

}  // namespace marlune::qt
