#pragma once
// The application object: an exception that escapes any event handler ends
// that handler only and shows in the error box; the program goes on.

#include <QApplication>

#include "qt/Boxes_qt.h"
#include "qt/StartEnvironment_qt.h"  // what the entry sets before the application starts

namespace marlune::qt {

class Application final : public QApplication {
public:
    Application(int& argc, char** argv) : QApplication(argc, argv) {}
    void SetBoxes(Boxes* boxes) noexcept { boxes_ = boxes; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    Boxes* boxes_ = nullptr;
};

// The title from the running executable's file name.
QString ExecutableTitle();

}  // namespace marlune::qt
