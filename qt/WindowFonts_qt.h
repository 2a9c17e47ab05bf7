#pragma once
// The settings window's fonts, and the faces the toolkit is offered for them.
// Qt's font database records every face fontconfig lists, some kilobytes
// each: megabytes on a desktop of thousands of fonts, though the window shows
// a few. So before anything measures a font, the desktop's fontconfig
// configuration is asked which faces Qt would take for the window's fonts,
// the toolkit's own (boxes, tooltips) and the reading's, and for every
// character they may show (any Windows-1251 character; the tooltips' mount
// points, in any script) which fallback holds it. A configuration of the
// process's own, with the desktop's rules and only those families (whole,
// so that every style Qt may choose is there), then becomes current: Qt
// picks from it what it would have picked from all, and the reading's match
// is the desktop's.

#include <QFont>

#include <thread>

#include "app/WindowDescription.h"
#include "disk/DriveMap.h"

namespace marlune::qt {

// The described face, its stand-in, then whatever fontconfig offers of the
// same kind.
QFont DescribedFont(const FontDescription& d, int pixelHeight);

// Made once the QApplication is (its theme names the toolkit's fonts), before
// anything measures a font; the set is made on a thread of its own, which
// the destructor waits for. A set that would lack a face the desktop has for
// one of those characters is not made current, nor any where MARLUNE_FONTS=all
// is in the environment.
class WindowFonts {
public:
    explicit WindowFonts(const DriveMounts& drives);
    ~WindowFonts();
    WindowFonts(const WindowFonts&) = delete;
    WindowFonts& operator=(const WindowFonts&) = delete;

private:
    std::thread worker_;
};

}  // namespace marlune::qt
