#include "qt/Boxes_qt.h"

#include <QWindow>

#include "app/AppRules.h"
#include "base/UniqueResource.h"
#include "qt/QtText_qt.h"

namespace marlune::qt {

namespace {

// The platform window's flag only: changing the widget's flags would hide
// and re-create the window.
void SetOnTop(QWidget* main, bool onTop)
{
    if (main && main->windowHandle())
        main->windowHandle()->setFlag(Qt::WindowStaysOnTopHint, onTop);
}

}  // namespace

Boxes::Boxes(QString title) : title_(std::move(title)) {}

void Boxes::Modal(const QString& text, QMessageBox::Icon icon)
{
    // The outermost open box takes the main window out of the always-on-top
    // band and puts it back when it closes.
    if (depth_++ == 0)
        SetOnTop(main_, false);
    const ScopeExit resume([this] {
        if (--depth_ == 0)
            SetOnTop(main_, true);
    });
    // Owned by no window and modal to all of ours: centred on the screen.
    QMessageBox box(icon, title_, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void Boxes::ShowMessage(const std::string& text) { Modal(ToQString(text), QMessageBox::NoIcon); }

void Boxes::ShowException(std::exception_ptr error)
{
    Modal(ToQString(ErrorBoxText(ExceptionText(error))), QMessageBox::Critical);
}

}  // namespace marlune::qt
