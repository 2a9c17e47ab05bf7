#include "qt/Screen_qt.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include <cmath>
#include <utility>

#include "base/Exceptions.h"
#include "qt/QtColour_qt.h"

namespace marlune::qt {

namespace {

constexpr int kOverlayPoints = 10;

// The X server counts device pixels; Qt, scaled (QT_SCALE_FACTOR), counts
// larger ones. The overlay is drawn in the server's.
double PrimaryDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() * screen->devicePixelRatio() : 96.0;
}

// The em height in pixels of the overlay's 10 points at this resolution.
std::int32_t OverlayPixelSize(double dpi) noexcept
{
    return static_cast<std::int32_t>(std::lround(kOverlayPoints * dpi / 72.0));
}

}  // namespace

Colour DesktopColour(SystemColourId id)
{
    // "BG" is black, as a current Windows desktop's colour: no Linux desktop
    // tells its own, and the scheme's window colour (#EFEFEF) left Lime at 1.2:1.
    if (id == SystemColourId::Desktop)
        return Rgb(0, 0, 0);
    return FromQColor(QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText));
}

ScreenFacts CurrentScreenFacts()
{
    ScreenFacts facts;
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        const QRect g = primary->geometry();
        const qreal ratio = primary->devicePixelRatio();
        facts.available = true;
        facts.left = qRound(g.left() * ratio);
        facts.top = qRound(g.top() * ratio);
        facts.width = qRound(g.width() * ratio);
    }
    facts.desktop = DesktopColour(SystemColourId::Desktop);
    facts.windowText = DesktopColour(SystemColourId::WindowText);
    return facts;
}

// One paint step: its box, as wide as the text's advances and as high as
// the font's cells, joins the tick's frame.
class OverlaySurface final : public ScreenSurface {
public:
    explicit OverlaySurface(OverlayScreen& screen) : screen_(screen) {}

    std::int32_t ScreenWidth() const override { return screen_.facts_.width; }
    std::int32_t TextWidth(std::string_view text) const override { return screen_.glyphs_.TextWidth(text); }

    void PaintText(std::int32_t x, std::int32_t y, std::string_view text, Colour textRgb, Colour backRgb) override
    {
        const ScreenFacts& at = screen_.facts_;
        screen_.pending_.Add({{at.left + x, at.top + y, TextWidth(text), screen_.glyphs_.CellHeight()},
                              std::string(text),
                              textRgb,
                              backRgb});
    }

private:
    OverlayScreen& screen_;
};

OverlayScreen::OverlayScreen() : OverlayScreen(PrimaryDpi(), std::string()) {}

OverlayScreen::OverlayScreen(double dpi, std::string display)
    : display_(std::move(display)), glyphs_(OverlayPixelSize(dpi))
{
}

std::unique_ptr<ScreenSurface> OverlayScreen::Acquire()
{
    if (!facts_.available)
        throw InvalidOperation(kCanvasNoDrawing);
    return std::make_unique<OverlaySurface>(*this);
}

Colour OverlayScreen::SystemColourValue(SystemColourId id) const
{
    return id == SystemColourId::Desktop ? facts_.desktop : facts_.windowText;
}

OverlayFrame OverlayScreen::Shown() const
{
    const std::lock_guard lock(shownMutex_);
    return shown_.value_or(OverlayFrame{});
}

void OverlayScreen::Forget()
{
    const std::lock_guard lock(shownMutex_);
    shown_.reset();
    sent_.reset();
}

bool OverlayScreen::Take(XcbOverlay::Delivery delivery)
{
    if (delivery == XcbOverlay::Delivery::Failed) {
        Forget();  // what the screen shows is not known any more: the next frame is drawn
        return false;
    }
    if (delivery == XcbOverlay::Delivery::Done) {
        const std::lock_guard lock(shownMutex_);
        shown_ = std::exchange(sent_, std::nullopt);
        ++draws_;
    }
    return true;
}

void OverlayScreen::EndTick()
{
    const bool delivered = !x_ || Take(x_->Delivered());
    try {
        // What the screen shows once the frame on its way got there.
        const std::optional<OverlayFrame>& target = sent_ ? sent_ : shown_;
        if (!pending_.Empty() && (!target || !(pending_ == *target))) {
            if (!x_)
                x_ = XcbOverlay::Open(display_);
            ComposeFrame(pending_, glyphs_, image_);
            sent_.reset();
            x_->Show(image_, pending_);
            sent_ = pending_;
        } else if (target) {
            x_->Raise();  // nothing new: the overlay only comes back on top
        }
    } catch (...) {
        // A connection that failed is opened anew at the next tick; the
        // window it had goes with it.
        if (x_ && x_->Broken()) {
            x_.reset();
            Forget();
        }
        throw;
    }
    if (!delivered)
        throw InvalidOperation(kCanvasNoDrawing);
}

void OverlayScreen::Settle()
{
    if (x_ && !Take(x_->Delivered(true)))
        throw InvalidOperation(kCanvasNoDrawing);
}

}  // namespace marlune::qt
