#pragma once
// The window's images without Qt's image plugins: the program's icon, from
// pixels built into the program, and the style's own pictures.

#include <QIcon>

namespace marlune::qt {

QIcon ProgramIcon();

// Before a group box is first painted: the style's PNG of its frame, read
// where no plugin is found (an untold format has Qt load every image plugin
// to ask), stays in the pixmap cache, where the style then finds it.
void PreloadStyleImages();

}  // namespace marlune::qt
