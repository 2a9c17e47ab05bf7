#include "qt/ProgramIcon_qt.h"

#include <QImage>
#include <QPixmap>

#include "program_pixels.h"

namespace marlune::qt {

QIcon ProgramIcon()
{
    // The image only borrows the constant pixels; the pixmap copies them.
    const QImage image(reinterpret_cast<const uchar*>(kProgramPixels.data()), kProgramSize, kProgramSize,
                       kProgramSize * 4, QImage::Format_ARGB32);
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace marlune::qt
