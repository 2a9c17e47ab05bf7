#pragma once
// Windows-1251 is the program's text encoding everywhere: lists, reading,
// settings file. These helpers never consult the process locale or the
// system code page, so Cyrillic behaves the same on every machine.

#include <optional>
#include <string>
#include <string_view>

namespace marlune {

// Lower case of one byte: Latin and Cyrillic letters, the rest unchanged.
char LowerCp1251(char c) noexcept;
std::string LowerCp1251(std::string_view text);

// True when text begins with prefix, letters compared without regard to case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) noexcept;

std::u16string Cp1251ToUtf16(std::string_view text);
// Characters that 1251 lacks become '?'.
std::string Utf16ToCp1251(std::u16string_view text);
// One character, or nothing when 1251 lacks it (a typed key the lists cannot hold).
std::optional<char> Utf16CharToCp1251(char16_t u) noexcept;

// The same for wide text, as the system calls of Windows take it (and any
// wchar_t, wider or not, holds every character 1251 has).
std::wstring Cp1251ToWide(std::string_view text);
std::string WideToCp1251(std::wstring_view text);

}  // namespace marlune
