#pragma once
// Windows answers some names with a device instead of a file, in any folder
// and with any extension: "nul", "c:\temp\con.txt", "COM1", "\\.\pipe\x".
// Opening one can already do something (a serial port, the console), so the
// settings paths are looked at before any opening.

#include <string_view>

namespace marlune {

bool NamesAWindowsDevice(std::string_view path) noexcept;

}  // namespace marlune
