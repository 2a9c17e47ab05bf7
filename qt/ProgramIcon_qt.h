#pragma once
// The window's images without Qt's image plugins: the program's icon, from
// pixels built into the program, and the style's own pictures.

#include <QIcon>

namespace marlune::qt {

QIcon ProgramIcon();

// Before the first paint of a group box. Qt's style draws its frame from a
// PNG among Qt's resources, and a reader that is given no format first loads
// every image plugin to ask it whether it reads PNG. Read with no plugin
// folder to look in, the picture is Qt's own PNG reader's, and the pixmap
// cache keeps it under the key the style then asks for.
void PreloadStyleImages();

}  // namespace marlune::qt
