/*
 * Wraps Qt's event delivery to catch escaping exceptions, and derives the title from the
 * executable's path.
 */
#include "qt/Application_qt.h"

#include "app/AppRules.h"
#include "qt/QtText_qt.h"

namespace marlune::qt {

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Until SetBoxes supplies the boxes, the exception passes on to the caller.
        if (boxes_ == nullptr)
            throw;
        boxes_->ShowException(std::current_exception());
        return false;
    }
}

QString ExecutableTitle() { return ToQString(ApplicationTitle(FromQString(QCoreApplication::applicationFilePath()))); }

}  // namespace marlune::qt
