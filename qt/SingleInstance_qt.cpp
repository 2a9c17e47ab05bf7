#include "qt/SingleInstance_qt.h"

#include <QApplication>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "app/InstanceNames.h"
#include "app/RuntimeFolder_posix.h"
#include "settings/FileSystem.h"

namespace marlune::qt {
namespace {

std::string HostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

// The settings file's own path, links and "..", resolved, so that every way
// of reaching one file names one lock. A file not made yet is named by its
// folder's real path.
std::string RealSettingsPath(const std::string& settings)
{
    if (settings.empty())
        return settings;
    if (char* real = ::realpath(settings.c_str(), nullptr)) {
        std::string path = real;
        std::free(real);
        return path;
    }
    const auto slash = settings.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return settings;
    if (char* real = ::realpath(settings.substr(0, slash).c_str(), nullptr)) {
        std::string path = std::string(real) + settings.substr(slash);
        std::free(real);
        return path;
    }
    return settings;
}

}  // namespace

InstanceStart ClaimOrShowRunningCopy()
{
    const RuntimeFolder runtime = FindRuntimeFolder(std::getenv("XDG_RUNTIME_DIR"), ::geteuid(), "/tmp");
    if (!runtime.note.empty())
        std::fprintf(stderr, "%s\n", runtime.note.c_str());
    if (!runtime.path)
        return {};
    const std::string settings = PlatformSettingsPath();
    const char* display = std::getenv("DISPLAY");
    const InstancePaths paths = RuntimeInstancePaths(*runtime.path, RealSettingsPath(settings),
                                                     CanonicalDisplay(display, HostName()));
    // The whole of a second start's wait: long enough for a copy that is
    // just starting to open its socket, short enough that a stuck one never
    // holds a start for long.
    InstanceStart start = ClaimOrHandOver(paths.lock, paths.socket, std::chrono::milliseconds(1000));
    if (start.outcome == InstanceStart::Outcome::NoAnswer) {
        if (start.runningPid > 0)
            std::fprintf(stderr, "marlune: a running copy (pid %ld) does not answer\n",
                         static_cast<long>(start.runningPid));
        else
            std::fprintf(stderr, "marlune: a running copy does not answer\n");
    }
    if (start.lock && !settings.empty()) {
        const InstancePaths legacy = LegacyInstancePaths(settings, display);
        RemoveLegacyInstanceFiles(legacy.lock, legacy.socket, ::geteuid());
    }
    return start;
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
