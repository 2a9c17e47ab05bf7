// The program's entry: answer the command line, or build the main window,
// run its creation handler, then the event loop until the window is closed.
#include <malloc.h>

#include <QSessionManager>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/AutostartCommand.h"
#include "app/CommandLine.h"
#include "base/FolderTrust_posix.h"
#include "base/StandardDescriptors_posix.h"
#include "disk/DriveMap.h"
#include "disk/DriveMapFile.h"
#include "qt/Application_qt.h"
#include "qt/EndSignals_qt.h"
#include "qt/MainForm_qt.h"
#include "qt/SingleInstance_qt.h"
#include "qt/WindowFonts_qt.h"
#include "settings/FileSystem.h"

namespace {

// A file in a folder that another account could use is refused at every
// step; this one line says which folder and why.
void SayIfDistrusted(const std::string& file)
{
    if (file.empty())
        return;
    if (const std::string why = marlune::FileDistrust(file); !why.empty())
        std::fprintf(stderr, "marlune: not using %s\n", why.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace marlune;
    OpenMissingStandardDescriptors();
    CommandChoice choice = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (choice.action) {
    case CommandAction::Help: std::fputs(HelpText().c_str(), stdout); return 0;
    case CommandAction::Version: std::fputs(VersionText().c_str(), stdout); return 0;
    case CommandAction::Drives:
        SayIfDistrusted(DriveMapPath());
        std::fputs(FormatDriveListing(LoadOrCreateDriveMap()).c_str(), stdout);
        return 0;
    case CommandAction::Autostart: {
        const CommandOutcome outcome = RunAutostartCommand(choice.autostart);
        std::fputs(outcome.out.c_str(), stdout);
        std::fputs(outcome.err.c_str(), stderr);
        return outcome.exitCode;
    }
    case CommandAction::Refuse: std::fputs(choice.error.c_str(), stderr); return kUsageExitCode;
    case CommandAction::Run: break;
    }

    for (const auto& [name, value] : choice.environment)  // -display, -platform
        ::setenv(name.c_str(), value.c_str(), 1);
    for (const auto& [name, value] : StartEnvironment([](const char* n) { return std::getenv(n); }))
        ::setenv(name.c_str(), value.c_str(), 1);

    // Too few descriptors would make the toolkit abort halfway through its start.
    if (const int spare = SpareDescriptors(); spare < kDescriptorsToStart) {
        std::fprintf(stderr, "marlune: cannot start: too few file descriptors (ulimit -n): %d free, %d needed\n", spare,
                     kDescriptorsToStart);
        return 1;
    }
    // One copy per settings file and display, decided by the X server before
    // the toolkit starts: a later start hands over to the running copy and ends.
    qt::SingleInstance instance;
    if (const auto ended = instance.ClaimOrHandOver(PlatformSettingsPath(), std::getenv("QT_QPA_PLATFORM")))
        return *ended;
    SayIfDistrusted(PlatformSettingsPath());

    // Every thread allocates from the one heap: a few small allocations a
    // second do not need arenas of their own, each with its own dirty pages.
    ::mallopt(M_ARENA_MAX, 1);
    // Before the toolkit starts its threads, so that none of them takes the
    // signals instead.
    qt::EndSignals endSignals;
    // The toolkit sees its own options alone (a session manager's -session).
    std::vector<char*> qtArgv{argv[0]};
    for (std::string& arg : choice.toolkit)
        qtArgv.push_back(arg.data());
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArgv.size()) - 1;
    qt::Application app(qtArgc, qtArgv.data());
    const qt::WindowFonts fonts(LoadOrCreateDriveMap());
    // The session brings Marlune back at login only where the autostart
    // entry does not: a second start would bring the window up.
    QObject::connect(&app, &QGuiApplication::saveStateRequest, [](QSessionManager& session) {
        if (RunAutostartCommand(AutostartRequest::Query).on)
            session.setRestartHint(QSessionManager::RestartNever);
    });
    endSignals.Watch();
    instance.Answer();
    qt::Boxes boxes(qt::ExecutableTitle());
    app.SetBoxes(&boxes);
    try {
        qt::MainForm form(boxes);
        // A signal while a box of the start was open closed it, and no event
        // loop may run after it: exec() would start afresh and forget it.
        if (endSignals.Ended())
            return 0;
        form.ShowAtStart();
        instance.SetWindow(&form);
        return app.exec();
    } catch (const std::exception& e) {
        // Only a window that cannot be made at all ends up here.
        std::fprintf(stderr, "marlune: cannot start: %s\n", e.what());
        return 1;
    }
}
