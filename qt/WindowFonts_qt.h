#pragma once
// The window's fonts, and the faces Qt is offered for them: Qt's font
// database records every face fontconfig lists, kilobytes each. The desktop's
// configuration is asked which families Qt would take for the window's and
// the toolkit's fonts and, for each character they may show (any
// Windows-1251 one; mount points and error texts, in any script), which
// fallback holds it. A configuration of the process's own, with the desktop's
// rules and only those families and the reading's face, becomes current: Qt
// picks from it what it would have picked from all.

#include <QFont>

#include <thread>

#include "app/WindowDescription.h"
#include "disk/DriveMap.h"

namespace marlune::qt {

// The described face, its stand-in, then whatever fontconfig offers of the
// same kind.
QFont MakeFont(const FontDescription& d, int pixelHeight);

// Made once the QApplication is (its theme names its fonts), before anything
// measures a font; the work runs on a thread, waited for at the end. Where
// the set would lack a face the desktop has for one of those characters, or
// with MARLUNE_FONTS=all, the desktop's configuration stays.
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
