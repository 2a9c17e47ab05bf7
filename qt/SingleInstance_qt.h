#pragma once
// The running copy's side of one copy per settings file and display: a later
// start's request brings the main window up, restored and in front.

#include <QObject>
#include <QSocketNotifier>
#include <QWidget>

#include <memory>

#include "app/InstanceLock_posix.h"

namespace marlune::qt {

class ShowRequests final : public QObject {
public:
    // Nothing happens without a lock or its socket.
    ShowRequests(InstanceLock* lock, QWidget& window);

private:
    void Take();

    InstanceLock* lock_;
    QWidget& window_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Claims the lock for this settings file on this display, or asks the copy
// that holds it to show its window. Says on stderr where the lock lives when
// that is not the session's runtime folder, and when a running copy does
// not answer.
InstanceStart ClaimOrShowRunningCopy();

// Restored from the taskbar-only state or from behind other windows, in front.
void BringToFront(QWidget& window);

}  // namespace marlune::qt
