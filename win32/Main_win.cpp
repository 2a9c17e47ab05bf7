// The program's entry: answer the command line, or build the main window,
// run its creation handler, then the message loop until the window is closed.
#include <windows.h>

#include "win32/Application_win.h"
#include "win32/CommandLine_win.h"
#include "win32/MainForm_win.h"
#include "win32/SingleInstance_win.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    if (const auto answered = marlune::win::AnswerCommandLine())
        return *answered;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ::GetStartupInfoW(&startup);
    const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;

    // One copy per user and settings file: a later start shows the running one and ends.
    marlune::win::InstanceMutex running(marlune::win::InstanceMutexNameForThisUser());
    if (running.AnotherCopyRuns() && marlune::win::HandOverToRunningCopy(running))
        return 0;

    try {
        marlune::win::Application app(instance);
        app.Create();
        marlune::win::MainForm form(app, instance);
        form.Create();
        return app.Run(show);
    } catch (...) {
        // Only a window that cannot be made at all ends up here.
        ::MessageBoxW(nullptr, L"Marlune cannot start: its window cannot be created.", L"Marlune",
                      MB_OK | MB_ICONERROR);
        return 1;
    }
}
