#pragma once
// Small texts the front end shows, made by rules that do not depend on it.

#include <exception>
#include <string>
#include <string_view>

namespace marlune {

// The program's title from the path of its executable: the file name cut
// before its first full stop, every character after the first in lower case.
std::string ApplicationTitle(std::string_view executablePath);

// The error box's text: a full stop is added unless the message is empty or
// already ends in a character at or below '.' (a full stop, '!', ')', a blank).
std::string ErrorBoxText(std::string_view message);

// The message of whatever a handler let escape; "Unknown error" when it
// carries none.
std::string ExceptionText(std::exception_ptr error);

// The About message.
std::string AboutText();

#ifndef MARLUNE_VERSION
#error "MARLUNE_VERSION comes from the project's version in CMakeLists.txt"
#endif

// The program's version, as the build gives it.
inline constexpr const char* kVersion = MARLUNE_VERSION;

// Caption of the main window.
inline constexpr const char* kWindowCaption = "Marlune   (v" MARLUNE_VERSION ")";

}  // namespace marlune
