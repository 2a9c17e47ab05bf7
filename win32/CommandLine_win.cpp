#include "win32/CommandLine_win.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/AutostartCommand.h"
#include "app/CommandLine.h"
#include "base/SystemText_win.h"
#include "settings/FileOwnership_win.h"

namespace marlune::win {
namespace {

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

void Say(const std::string& text, DWORD stream)
{
    if (text.empty())
        return;
    HANDLE out = ::GetStdHandle(stream);
    winfile::Handle console;
    // A window program gets no handles from a console; it may still write to it.
    if (!Usable(out) && (::AttachConsole(ATTACH_PARENT_PROCESS) || ::GetLastError() == ERROR_ACCESS_DENIED)) {
        console = winfile::Handle(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                                nullptr));
        out = console.get();
    }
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

}  // namespace

std::optional<int> AnswerCommandLine()
{
    const CommandChoice choice = ParseCommandLine(Arguments(), Platform::Windows);
    switch (choice.action) {
    case CommandAction::Run: return std::nullopt;
    case CommandAction::Help: Say(HelpText(Platform::Windows), STD_OUTPUT_HANDLE); return 0;
    case CommandAction::Version: Say(VersionText(), STD_OUTPUT_HANDLE); return 0;
    case CommandAction::Autostart: {
        const CommandOutcome outcome = RunAutostartCommand(choice.autostart);
        Say(outcome.out, STD_OUTPUT_HANDLE);
        Say(outcome.err, STD_ERROR_HANDLE);
        return outcome.exitCode;
    }
    case CommandAction::Drives:  // refused on Windows, whose drives have letters of their own
    case CommandAction::Refuse: Say(choice.error, STD_ERROR_HANDLE); return kUsageExitCode;
    }
    return std::nullopt;
}

}  // namespace marlune::win
