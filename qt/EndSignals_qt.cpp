#include "qt/EndSignals_qt.h"

#include <QCoreApplication>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace marlune::qt {
namespace {

sigset_t EndingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

EndSignals::EndSignals() : signals_(EndingSignals()), fd_(::signalfd(-1, &signals_, SFD_CLOEXEC | SFD_NONBLOCK))
{
    // No handler runs at all: the signals wait in the descriptor until the
    // event loop reads them, which needs no care for what a handler may call.
    // Without the descriptor they keep ending the program at once.
    if (fd_.get() < 0 || ::pthread_sigmask(SIG_BLOCK, &signals_, &previous_) != 0)
        sigemptyset(&previous_);
}

EndSignals::~EndSignals()
{
    notifier_.reset();
    if (fd_.get() >= 0)
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void EndSignals::Watch()
{
    if (fd_.get() < 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(fd_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        signalfd_siginfo info;
        while (::read(fd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        ended_ = true;
        QCoreApplication::exit(0);
    });
}

}  // namespace marlune::qt
