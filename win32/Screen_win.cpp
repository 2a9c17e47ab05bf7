#include "win32/Screen_win.h"

#include <windows.h>

#include <cmath>
#include <cstring>

#include "base/Exceptions.h"
#include "win32/GdiGuards_win.h"
#include "win32/ScreenDpi_win.h"

namespace marlune::win {
namespace {

constexpr int kOverlayPoints = 10;

class WindowsSurface final : public ScreenSurface {
public:
    WindowsSurface(int fontHeight) : dc_(::GetDC(nullptr))
    {
        if (!dc_)
            throw InvalidOperation(kCanvasNoDrawing);
        LOGFONTA lf{};
        lf.lfHeight = -fontHeight;  // negative: the em height, not the cell
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;  // precision, quality, pitch: 0, the defaults
        std::strcpy(lf.lfFaceName, "Arial Black");
        font_ = Font(::CreateFontIndirectA(&lf));
        if (font_)
            selected_ = Select(dc_.get(), font_.get());
    }

    std::int32_t ScreenWidth() const override { return ::GetSystemMetrics(SM_CXSCREEN); }

    // Measured on the DC that paints, with the overlay font selected: the
    // advance ExtTextOutA fills opaque.
    std::int32_t TextWidth(std::string_view text) const override
    {
        SIZE size{};
        // A failed measurement counts as no width.
        if (!::GetTextExtentPoint32A(dc_.get(), text.data(), static_cast<int>(text.size()), &size))
            return 0;
        return size.cx;
    }

    void PaintText(std::int32_t x, std::int32_t y, std::string_view text, Colour textRgb, Colour backRgb) override
    {
        HDC dc = dc_.get();
        ::SetTextColor(dc, static_cast<COLORREF>(textRgb));
        ::SetBkColor(dc, static_cast<COLORREF>(backRgb));
        ::SetBkMode(dc, OPAQUE);
        ::ExtTextOutA(dc, x, y, 0, nullptr, text.data(), static_cast<UINT>(text.size()), nullptr);
    }

private:
    // Members are destroyed in reverse order: the old font goes back in, ours is deleted, then the
    // context is released.
    ScreenDc dc_;
    Font font_;
    Selection selected_;  // declared last: deselected first
};

}  // namespace

// A point is 1/72 inch: at 96 DPI, 10 * 96 / 72.0 = 13.33 gives 13; at 120 DPI, 16.67 gives 17.
WindowsScreen::WindowsScreen() { fontHeight_ = static_cast<int>(std::lround(kOverlayPoints * ScreenDpi() / 72.0)); }

// Throws when the screen gives no device context.
std::unique_ptr<ScreenSurface> WindowsScreen::Acquire() { return std::make_unique<WindowsSurface>(fontHeight_); }

Colour WindowsScreen::SystemColourValue(SystemColourId id) const
{
    return static_cast<Colour>(::GetSysColor(id == SystemColourId::Desktop ? COLOR_BACKGROUND : COLOR_WINDOWTEXT));
}

}  // namespace marlune::win
