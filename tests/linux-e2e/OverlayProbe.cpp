// Paints one tick of the overlay with the program's own code (the core's
// erase and draw steps, the overlay screen with its glyphs and bare X window)
// at a place the test chooses, so the end-to-end suite can compare the
// program's pixels with an expectation drawn through the same path on the
// same X server.
//
//   marlune_overlay_probe X Y PREVIOUS TEXT-COLOUR BACK-COLOUR TEXT
//
// (X, Y) stands for the overlay position (screen width - 87, 7): a text too
// wide to fit after it on the screen ends at X + 87 instead, as it ends at
// the right edge there. PREVIOUS is the length of the reading the tick before
// painted (the erase covers that many zeros), or that reading itself after a
// '=' (the erase then also knows where and how wide it was). Prints "ready"
// once the window is shown and stays until ended. A colour is RRGGBB, or sysN
// for system colour N.
#include <QApplication>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "qt/StartEnvironment_qt.h"
#include "base/Cp1251.h"
#include "overlay/Painter.h"
#include "qt/Screen_qt.h"

namespace {

using marlune::Colour;
using marlune::ScreenSurface;

// Moves the paint steps from (width - 87, 7) to the chosen place.
class ShiftedSurface final : public ScreenSurface {
public:
    ShiftedSurface(std::unique_ptr<ScreenSurface> inner, int x, int y) : inner_(std::move(inner)), x_(x), y_(y) {}
    std::int32_t ScreenWidth() const override { return x_ + marlune::kOverlayRightOffset; }
    std::int32_t TextWidth(std::string_view text) const override { return inner_->TextWidth(text); }
    void PaintText(std::int32_t x, std::int32_t y, std::string_view text, Colour textRgb, Colour backRgb) override
    {
        inner_->PaintText(x, y - marlune::kOverlayTop + y_, text, textRgb, backRgb);
    }

private:
    std::unique_ptr<ScreenSurface> inner_;
    int x_, y_;
};

class ShiftedScreen final : public marlune::Screen {
public:
    ShiftedScreen(marlune::qt::OverlayScreen& real, int x, int y) : real_(real), x_(x), y_(y) {}
    std::unique_ptr<ScreenSurface> Acquire() override
    {
        return std::make_unique<ShiftedSurface>(real_.Acquire(), x_, y_);
    }
    Colour SystemColourValue(marlune::SystemColourId id) const override { return real_.SystemColourValue(id); }

private:
    marlune::qt::OverlayScreen& real_;
    int x_, y_;
};

// RRGGBB, or sysN for the system colour N as the program looks it up.
Colour ParseColour(const char* text)
{
    if (std::strncmp(text, "sys", 3) == 0)
        return marlune::SystemColour(static_cast<std::uint32_t>(std::atoi(text + 3)));
    const unsigned long v = std::strtoul(text, nullptr, 16);
    return marlune::Rgb(std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v));
}

std::string ToCp1251(const char* utf8)
{
    const QString unicode = QString::fromUtf8(utf8);
    return marlune::Utf16ToCp1251(
        std::u16string_view(reinterpret_cast<const char16_t*>(unicode.utf16()), std::size_t(unicode.size())));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s X Y PREVIOUS TEXT-COLOUR BACK-COLOUR TEXT\n", argv[0]);
        return 2;
    }
    // The program's own start environment, so both draw alike.
    for (const auto& [name, value] : marlune::StartEnvironment([](const char* n) { return std::getenv(n); }))
        ::setenv(name.c_str(), value.c_str(), 1);
    QApplication app(argc, argv);

    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    const bool previousText = argv[3][0] == '=';
    const int previous = previousText ? 0 : std::atoi(argv[3]);
    const Colour text = ParseColour(argv[4]), back = ParseColour(argv[5]);
    const std::string reading = ToCp1251(argv[6]);

    marlune::qt::OverlayScreen screen;
    screen.SetFacts(marlune::qt::CurrentScreenFacts());
    ShiftedScreen shifted(screen, x, y);
    // One tick as the program paints it: the erase run, then the reading.
    try {
        screen.BeginTick();
        marlune::ReadingPainter painter(shifted, previous);
        if (previousText) {
            // The tick before, painted and forgotten: only what the painter
            // remembers of it counts.
            painter.Paint(ToCp1251(argv[3] + 1), text, back);
            screen.BeginTick();
        }
        painter.EraseLast(back);
        painter.Paint(reading, text, back);
        screen.EndTick();
        screen.Settle();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "probe: %s\n", e.what());
        return 1;
    }

    QTimer::singleShot(0, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
