#pragma once
// Text as the system's wide calls give and take it, for the command line and
// the start at login: UTF-8 both ways (any path, not only what 1251 holds),
// the running program's own path and what an error code means.

#include <string>
#include <string_view>

namespace marlune {

std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);

// The full path of the running program, however long; empty if not known.
std::wstring ProgramFilePath();

// The system's words for an error code, in UTF-8, without a closing newline.
std::string ErrorText(unsigned long error);

}  // namespace marlune
