// The program's entry: answer the command line, or build the main window,
// run its creation handler, then the message loop until the window is closed.
#include <windows.h>
#include <shellapi.h>

#include "app/AutostartCommand.h"
#include "base/SystemText_win.h"
#include "win32/Application_win.h"
#include "win32/MainForm_win.h"
#include "win32/SingleInstance_win.h"

namespace {

using namespace marlune;

std::vector<std::string> Arguments()
{
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; argv != nullptr && i < count; ++i)
        args.push_back(WideToUtf8(argv[i]));
    ::LocalFree(argv);
    return args;
}

bool Usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) != FILE_TYPE_UNKNOWN; }

// An option's answer: to the standard output or error the program has (a
// shell's pipe or file under Wine), else to its parent's console, else a box.
void Say(const std::string& text, DWORD stream)
{
    if (text.empty())
        return;
    HANDLE out = ::GetStdHandle(stream);
    // A window program gets no handles from a console; attached, it has them.
    if (!Usable(out) && ::AttachConsole(ATTACH_PARENT_PROCESS))
        out = ::GetStdHandle(stream);
    const std::wstring wide = Utf8ToWide(text);
    DWORD mode = 0, done = 0;
    if (Usable(out) && ::GetConsoleMode(out, &mode) &&
        ::WriteConsoleW(out, wide.c_str(), static_cast<DWORD>(wide.size()), &done, nullptr))
        return;
    if (Usable(out) && ::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &done, nullptr))
        return;
    ::MessageBoxW(nullptr, wide.c_str(), L"Marlune",
                  MB_OK | (stream == STD_ERROR_HANDLE ? MB_ICONERROR : MB_ICONINFORMATION));
}

int AnswerCommandLine(const CommandChoice& choice)
{
    switch (choice.action) {
    case CommandAction::Help: Say(HelpText(Platform::Windows), STD_OUTPUT_HANDLE); return 0;
    case CommandAction::Version: Say(VersionText(), STD_OUTPUT_HANDLE); return 0;
    case CommandAction::Autostart: {
        const CommandOutcome outcome = RunAutostartCommand(choice.autostart);
        Say(outcome.out, STD_OUTPUT_HANDLE);
        Say(outcome.err, STD_ERROR_HANDLE);
        return outcome.exitCode;
    }
    default: Say(choice.error, STD_ERROR_HANDLE); return kUsageExitCode;
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    if (const auto choice = marlune::ParseCommandLine(Arguments(), marlune::Platform::Windows);
        choice.action != marlune::CommandAction::Run)
        return AnswerCommandLine(choice);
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
