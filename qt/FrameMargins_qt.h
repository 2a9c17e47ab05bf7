#pragma once
// How much the window manager's frame adds on each side of a top-level
// window, in the window's own (device-independent) pixels.

#include <QMargins>

class QWidget;

namespace marlune::qt {

// Qt's own margins once it knows them. While Qt still reads the window as
// frameless, the margins the manager has announced on the window
// (_NET_FRAME_EXTENTS), when it runs on X11 and has announced any: KWin
// takes on a window that starts minimized, frames it and announces the frame
// before Qt has taken note, so a window placed at its first restore would
// otherwise be placed by its bare client area.
QMargins FrameMargins(const QWidget& window);

}  // namespace marlune::qt
