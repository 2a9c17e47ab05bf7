#pragma once
// Text as the system's wide calls take it, for the command line and the start
// at login: UTF-8 both ways (any path, not only what 1251 holds), the running
// program's full path however long, and the system's words for an error code.

#include <string>
#include <string_view>

namespace marlune {

std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);
std::wstring ProgramFilePath();
std::string ErrorText(unsigned long error);

}  // namespace marlune
