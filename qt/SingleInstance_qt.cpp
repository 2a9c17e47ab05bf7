#include "qt/SingleInstance_qt.h"

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <string>

#include "app/InstanceNames.h"
#include "settings/FileSystem.h"

namespace marlune::qt {

InstanceStart ClaimOrShowRunningCopy()
{
    const std::string settings = PlatformSettingsPath();
    const std::string display = DisplayKey(std::getenv("DISPLAY"));
    // Long enough for a copy that is just starting to open its socket, short
    // enough that a second start is over within a second.
    return ClaimOrHandOver(InstanceLockPath(settings, display), InstanceSocketPath(settings, display),
                           std::chrono::milliseconds(800));
}

ShowRequests::ShowRequests(InstanceLock* lock, QWidget& window) : lock_(lock), window_(window)
{
    if (lock_ == nullptr || lock_->ListenDescriptor() < 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(lock_->ListenDescriptor(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Take(); });
}

void ShowRequests::Take()
{
    if (lock_->TakeRequests() > 0)
        BringToFront(window_);
}

void BringToFront(QWidget& window)
{
    if (window.isMinimized() || !window.isVisible())
        window.showNormal();
    window.raise();
    // An open box keeps every other window of ours from input: it comes up
    // above the window and takes the keyboard instead.
    QWidget* box = QApplication::activeModalWidget();
    if (box == nullptr || box == &window) {
        window.activateWindow();
        return;
    }
    box->raise();
    box->activateWindow();
}

}  // namespace marlune::qt
