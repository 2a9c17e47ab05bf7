/*
 * Each function has the system fill a buffer, then keeps only the length the call reports.
 */
#include "base/SystemText_win.h"

#include <windows.h>

namespace marlune {

std::string WideToUtf8(std::wstring_view text)
{
    // Worst case is three bytes per unit; a surrogate pair needs four for its two.
    std::string out(text.size() * 3, '\0');
    out.resize(
        static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                       out.data(), static_cast<int>(out.size()), nullptr, nullptr)));
    return out;
}

std::wstring Utf8ToWide(std::string_view text)
{
    // UTF-8 never decodes to more units than it has bytes.
    std::wstring out(text.size(), L'\0');
    out.resize(static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                              out.data(), static_cast<int>(out.size()))));
    return out;
}

std::wstring ProgramFilePath()
{
    std::wstring path(MAX_PATH, L'\0');
    DWORD n = 0;
    // A path cut short returns the buffer's size, so 260 doubles to 520 and the call repeats.
    while ((n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) >= path.size())
        path.resize(path.size() * 2);
    path.resize(n);
    return path;
}

std::string ErrorText(unsigned long error)
{
    wchar_t text[512] = {};
    std::wstring words(text, ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                              error, 0, text, 512, nullptr));
    // With nothing but blanks, npos + 1 wraps to 0, so all is erased and the number is given.
    words.erase(words.find_last_not_of(L"\r\n ") + 1);
    return words.empty() ? "error " + std::to_string(error) : WideToUtf8(words);
}

}  // namespace marlune
