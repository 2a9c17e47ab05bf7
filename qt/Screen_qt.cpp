#include "qt/Screen_qt.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QRegion>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cmath>

#include "base/Exceptions.h"
#include "qt/QtColour_qt.h"
#include "qt/QtText_qt.h"

namespace marlune::qt {

namespace {

constexpr int kOverlayPoints = 10;
constexpr std::size_t kMaxCachedTexts = 16;

double PrimaryDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

QRect ToQRect(const OverlayRect& r) { return QRect(r.left, r.top, r.width, r.height); }

xcb_connection_t* X11Connection()
{
    const auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

QFont OverlayFont(double dpi)
{
    QFont font(QStringLiteral("Arial Black"));
    font.setPixelSize(static_cast<int>(std::lround(kOverlayPoints * dpi / 72.0)));
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

TextCache::TextCache(const QFont& font) : font_(font)
{
    const QFontMetrics metrics(font_);
    cellHeight_ = metrics.ascent() + metrics.descent();
}

const TextCache::Entry& TextCache::Get(const std::string& text)
{
    if (auto it = entries_.find(text); it != entries_.end())
        return it->second;
    if (entries_.size() >= kMaxCachedTexts)
        entries_.clear();
    const QString unicode = ToQString(text);
    Entry entry;
    entry.layout.setText(unicode);
    entry.layout.setTextFormat(Qt::PlainText);
    entry.layout.setPerformanceHint(QStaticText::AggressiveCaching);
    entry.layout.prepare(QTransform(), font_);
    // The prepared layout's size is the text's advance (trailing spaces
    // included): measuring it again would shape the text a second time,
    // a third of what a new reading costs.
    entry.width = qRound(entry.layout.size().width());
    return entries_.emplace(text, std::move(entry)).first->second;
}

std::int32_t TextWidths::Width(std::string_view text)
{
    if (!texts_)
        texts_ = std::make_unique<TextCache>(OverlayFont(dpi_));
    return texts_->Get(std::string(text)).width;
}

void PaintFrame(QPainter& painter, const OverlayFrame& frame, QPoint origin, TextCache& texts)
{
    painter.setFont(texts.Font());
    for (const auto& box : frame.Boxes()) {
        const QRect r = ToQRect(box.rect).translated(-origin);
        painter.fillRect(r, ToQColor(box.backRgb));
        if (!box.TextVisible())
            continue;  // the same colour on itself leaves the plain box
        painter.setPen(ToQColor(box.textRgb));
        painter.drawStaticText(r.topLeft(), texts.Get(box.text).layout);
    }
}

OverlayWindow::OverlayWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint),
      connection_(X11Connection())
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Marlune overlay"));
}

void OverlayWindow::Present(const OverlayFrame& frame, const QImage& image)
{
    if (frame.Empty()) {
        // A tick that painted nothing leaves the screen as it was.
        if (isVisible())
            Raise();
        return;
    }
    if (!(frame == shown_) || !isVisible()) {
        shown_ = frame;
        image_ = image;
        const QRect bounds = ToQRect(frame.Bounds());
        if (geometry() != bounds)
            setGeometry(bounds);
        if (frame.CoversBounds()) {
            if (!mask().isEmpty())
                clearMask();
        } else {
            QRegion region;
            for (const auto& box : frame.Boxes())
                region += ToQRect(box.rect).translated(-bounds.topLeft());
            setMask(region);
        }
        if (!isVisible())
            show();
        repaint();
        ++repaints_;
    }
    Raise();
}

void OverlayWindow::Raise()
{
    if (connection_ == nullptr) {
        raise();
        return;
    }
    // One stacking request, sent at once and without waiting for a reply:
    // Qt would leave it in its buffer until something else is sent.
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection_, static_cast<xcb_window_t>(winId()), XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(connection_);
}

void OverlayWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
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
        facts.available = true;
        facts.width = primary->geometry().width();
    }
    facts.desktop = DesktopColour(SystemColourId::Desktop);
    facts.windowText = DesktopColour(SystemColourId::WindowText);
    return facts;
}

// One paint step: measures the text and adds its box to the tick's frame.
class OverlaySurface final : public ScreenSurface {
public:
    OverlaySurface(OverlayScreen& screen, const QRect& primary) : screen_(screen), geometry_(primary) {}

    std::int32_t ScreenWidth() const override { return geometry_.width(); }
    std::int32_t TextWidth(std::string_view text) const override { return screen_.texts_.Get(std::string(text)).width; }

    void PaintText(std::int32_t x, std::int32_t y, std::string_view text, Colour textRgb, Colour backRgb) override
    {
        const std::string bytes(text);
        const auto& entry = screen_.texts_.Get(bytes);
        OverlayBox box;
        box.rect = {geometry_.left() + x, geometry_.top() + y, entry.width, screen_.texts_.CellHeight()};
        box.text = bytes;
        box.textRgb = textRgb;
        box.backRgb = backRgb;
        screen_.pending_.Add(std::move(box));
    }

private:
    OverlayScreen& screen_;
    QRect geometry_;
};

OverlayScreen::OverlayScreen()
    : dpi_(PrimaryDpi()), texts_(OverlayFont(dpi_)), tryX_(QGuiApplication::platformName() == QStringLiteral("xcb"))
{
}

OverlayScreen::~OverlayScreen() = default;

std::unique_ptr<ScreenSurface> OverlayScreen::Acquire()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr)
        throw InvalidOperation(kCanvasNoDrawing);
    return std::make_unique<OverlaySurface>(*this, primary->geometry());
}

Colour OverlayScreen::SystemColourValue(SystemColourId id) const { return DesktopColour(id); }

void OverlayScreen::Replay(const PaintSteps& steps)
{
    BeginTick();
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        OverlaySurface surface(*this, primary->geometry());
        for (const auto& step : steps)
            surface.PaintText(step.x, step.y, step.text, step.textRgb, step.backRgb);
    }
    EndTick();
}

void OverlayScreen::EndTick()
{
    if (!shownOnce_ && pending_.Empty())
        return;
    const bool changed = !pending_.Empty() && (!shownOnce_ || !(pending_ == last_));
    if (changed) {
        last_ = pending_;
        shownOnce_ = true;
    }
    {
        const std::lock_guard lock(xMutex_);
        if (tryX_ && !x_) {
            // Only a screen of plain pixels at their own size: anything else
            // goes through the toolkit, which knows how to scale.
            const QScreen* primary = QGuiApplication::primaryScreen();
            if (primary && primary->devicePixelRatio() == 1)
                x_ = XcbOverlay::Open();
            tryX_ = x_ != nullptr;
        }
        if (x_) {
            if (changed)
                x_->Show(Render(pending_), pending_);
            else
                x_->Raise();
            return;
        }
    }
    if (!window_)
        window_ = std::make_unique<OverlayWindow>();
    if (changed)
        window_->Present(pending_, Render(pending_));
    else if (window_->isVisible())
        window_->Raise();
}

void OverlayScreen::Raise()
{
    if (RaiseX())
        return;
    if (window_ && window_->isVisible())
        window_->Raise();
}

bool OverlayScreen::RaiseX()
{
    const std::lock_guard lock(xMutex_);
    if (!x_ || !x_->Mapped())
        return false;
    x_->Raise();
    return true;
}

QImage OverlayScreen::Render(const OverlayFrame& frame)
{
    const OverlayRect b = frame.Bounds();
    const QSize size(std::max(b.width, 1), std::max(b.height, 1));
    if (canvas_.size() != size)
        canvas_ = QImage(size, QImage::Format_RGB32);
    canvas_.fill(Qt::black);
    {
        QPainter painter(&canvas_);
        PaintFrame(painter, frame, QPoint(b.left, b.top), texts_);
    }
    return canvas_;
}

}  // namespace marlune::qt
