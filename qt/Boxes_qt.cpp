#include "qt/Boxes_qt.h"

#include <QWindow>

#include "app/AppRules.h"
#include "qt/QtText_qt.h"

namespace marlune::qt {

namespace {

// The outermost open box takes the main window out of the always-on-top
// band and puts it back when it closes.
class TopmostPause {
public:
    TopmostPause(QWidget* main, int& depth) : main_(main), depth_(depth)
    {
        if (depth_++ == 0)
            Set(false);
    }
    TopmostPause(const TopmostPause&) = delete;
    TopmostPause& operator=(const TopmostPause&) = delete;
    ~TopmostPause()
    {
        if (--depth_ == 0)
            Set(true);
    }

private:
    void Set(bool onTop)
    {
        // The platform window's flag only: changing the widget's flags would
        // hide and re-create the window.
        if (main_ && main_->windowHandle())
            main_->windowHandle()->setFlag(Qt::WindowStaysOnTopHint, onTop);
    }
    QPointer<QWidget> main_;
    int& depth_;
};

}  // namespace

Boxes::Boxes(QString title) : title_(std::move(title)) {}

void Boxes::Modal(const QString& text, QMessageBox::Icon icon)
{
    TopmostPause pause(main_, depth_);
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
