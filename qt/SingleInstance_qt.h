#pragma once
// One running copy per settings file and display, kept by the X server. The
// running copy owns a selection named after the user and the settings file's
// real path, through a small unmapped window of its own on a connection of
// its own, the way the ICCCM's managers own theirs. The server lets go of it
// when that connection closes, however the copy ends, so there is nothing to
// clean up and no file anywhere. A later start finds the owner, asks it with
// a client message to show its window and waits a second for its answer.

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "qt/Xcb_qt.h"

namespace marlune::qt {

class SingleInstance final {
public:
    // Before the toolkit starts: opens the display and claims the selection,
    // or asks its owner to show itself. An exit code when this start ends
    // here, its line said on stderr: 0 handed over; 1 no display, or no
    // answer. Another platform than X11 chosen and no display: unguarded.
    std::optional<int> ClaimOrHandOver(const std::string& settingsPath, const char* platform);

    // Once the application object exists, before any box: from then on every
    // event loop, a box's too, answers a later start.
    void Answer();
    // The window to bring up, once shown as at every start; until then a
    // request brings up the start's box, or waits for the window.
    void SetWindow(QWidget* window);

private:
    void TakeRequests();

    XcbConnection connection_;
    xcb_window_t ownerWindow_ = XCB_NONE;  // unmapped; owns the selection
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    QPointer<QWidget> mainWindow_;
    bool pending_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace marlune::qt
