#pragma once

#include "overlay/Screen.h"

namespace marlune::win {

// The screen's device context, drawn on with the overlay font. The vertical
// resolution is read once, at construction.
class WindowsScreen final : public Screen {
public:
    WindowsScreen();
    std::unique_ptr<ScreenSurface> Acquire() override;
    Colour SystemColourValue(std::uint32_t number) const override;

private:
    int fontHeight_;
};

}  // namespace marlune::win
