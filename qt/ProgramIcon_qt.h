#pragma once
// The program's window icon, from pixels built into the program: no image
// file is decoded, so Qt loads none of its image or icon-engine plugins.

#include <QIcon>

namespace marlune::qt {

QIcon ProgramIcon();

}  // namespace marlune::qt
