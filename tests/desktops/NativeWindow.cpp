// A window of one flat colour on whatever platform Qt is given (Wayland in
// the desktop checks), so that a screenshot shows exactly where it covers.
//
//   marlune_native_window [--maximized | --fullscreen]
//
// Prints "shown" once the window is exposed and stays until ended.
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

class FlatWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter(this).fillRect(event->rect(), QColor(0xff, 0x00, 0xff));
        if (!told_) {
            told_ = true;
            std::puts("shown");
            std::fflush(stdout);
        }
    }

private:
    bool told_ = false;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FlatWindow window;
    window.setWindowTitle(QStringLiteral("marlune-yardstick"));
    window.resize(400, 300);
    if (argc > 1 && std::strcmp(argv[1], "--maximized") == 0)
        window.showMaximized();
    else if (argc > 1 && std::strcmp(argv[1], "--fullscreen") == 0)
        window.showFullScreen();
    else
        window.show();
    return app.exec();
}
