#include "qt/Screen_qt.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include <cmath>

#include "base/Exceptions.h"
#include "qt/QtColour_qt.h"

namespace marlune::qt {

namespace {

constexpr int kOverlayPoints = 10;

double PrimaryDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

}  // namespace

std::int32_t OverlayPixelSize(double dpi) noexcept
{
    return static_cast<std::int32_t>(std::lround(kOverlayPoints * dpi / 72.0));
}

Colour DesktopColour(SystemColourId id)
{
    const QPalette palette = QGuiApplication::palette();
    const QPalette::ColorRole role = id == SystemColourId::Desktop ? QPalette::Window : QPalette::WindowText;
    return FromQColor(palette.color(QPalette::Active, role));
}

ScreenFacts CurrentScreenFacts()
{
    ScreenFacts facts;
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        const QRect g = primary->geometry();
        facts.available = true;
        facts.left = g.left();
        facts.top = g.top();
        facts.width = g.width();
    }
    facts.desktop = DesktopColour(SystemColourId::Desktop);
    facts.windowText = DesktopColour(SystemColourId::WindowText);
    return facts;
}

// One paint step: its box, as wide as the text's advances and as high as
// the font's cells, joins the tick's frame.
class OverlaySurface final : public ScreenSurface {
public:
    OverlaySurface(OverlayScreen& screen, const ScreenFacts& facts) : screen_(screen), facts_(facts) {}

    std::int32_t ScreenWidth() const override { return facts_.width; }
    std::int32_t TextWidth(std::string_view text) const { return screen_.glyphs_.TextWidth(text); }

    void PaintText(std::int32_t x, std::int32_t y, std::string_view text, Colour textRgb, Colour backRgb) override
    {
        OverlayBox box;
        box.rect = {facts_.left + x, facts_.top + y, TextWidth(text), screen_.glyphs_.CellHeight()};
        box.text = std::string(text);
        box.textRgb = textRgb;
        box.backRgb = backRgb;
        screen_.pending_.Add(std::move(box));
    }

private:
    OverlayScreen& screen_;
    ScreenFacts facts_;
};

OverlayScreen::OverlayScreen() : OverlayScreen(PrimaryDpi(), std::string()) {}

OverlayScreen::OverlayScreen(double dpi, std::string display)
    : display_(std::move(display)), glyphs_(OverlayPixelSize(dpi))
{
}

OverlayScreen::~OverlayScreen() = default;

void OverlayScreen::SetFacts(const ScreenFacts& facts)
{
    const std::lock_guard lock(factsMutex_);
    facts_ = facts;
}

std::unique_ptr<ScreenSurface> OverlayScreen::Acquire()
{
    ScreenFacts facts;
    {
        const std::lock_guard lock(factsMutex_);
        facts = facts_;
    }
    if (!facts.available)
        throw InvalidOperation(kCanvasNoDrawing);
    return std::make_unique<OverlaySurface>(*this, facts);
}

Colour OverlayScreen::SystemColourValue(SystemColourId id) const
{
    const std::lock_guard lock(factsMutex_);
    return id == SystemColourId::Desktop ? facts_.desktop : facts_.windowText;
}

OverlayFrame OverlayScreen::Shown() const
{
    const std::lock_guard lock(shownMutex_);
    return shown_;
}

void OverlayScreen::EndTick()
{
    const bool changed = !pending_.Empty() && (!shownValid_ || !(pending_ == shown_));
    if (!changed && !shownValid_)
        return;  // nothing painted yet, nothing to raise
    try {
        if (!x_)
            x_ = XcbOverlay::Open(display_);
        if (!x_)
            throw InvalidOperation(kCanvasNoDrawing);
        if (!changed) {
            x_->Raise();
            return;
        }
        // Not shown until it is on the screen: a failure here draws it again
        // at the next tick.
        shownValid_ = false;
        ComposeFrame(pending_, glyphs_, image_);
        x_->Show(image_, pending_);
        {
            const std::lock_guard lock(shownMutex_);
            shown_ = pending_;
        }
        shownValid_ = true;
        ++draws_;
    } catch (...) {
        // A connection that failed is opened anew at the next tick; the
        // window it had goes with it.
        if (x_ && x_->Broken())
            x_.reset();
        throw;
    }
}

}  // namespace marlune::qt
