/*
 * Builds the icon's pixmap from compiled-in pixels and loads one style picture only for its cache
 * entry; both use QPixmap, so the QGuiApplication must exist first.
 */
#include "qt/ProgramIcon_qt.h"

#include <QCoreApplication>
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

void PreloadStyleImages()
{
    const QStringList paths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    QPixmap(QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"));
    // The paths are process-wide: left empty, they would keep later plugin searches from finding
    // anything through them.
    QCoreApplication::setLibraryPaths(paths);
}

}  // namespace marlune::qt
