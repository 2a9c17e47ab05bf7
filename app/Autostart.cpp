/*
 * Builds and reads the text of a desktop entry, without touching the disk. AutostartEntryText
 * passes the program's path through two layers of escaping for Exec, the argument's quoting and
 * then the string value's doubled backslashes, while TryExec gets the second layer alone.
 * AutostartEntryEnabled goes the other way: it walks a text line by line and looks for a key that
 * switches the entry off.
 */
#include "app/Autostart.h"

#include <algorithm>

namespace marlune {

namespace {
// The rules allow blanks around the '=' of a key.
std::string_view Trimmed(std::string_view s)
{
    // For nothing but blanks the search gives npos, which min cuts to the size; below, npos + 1
    // wraps to 0, so the result is empty.
    s.remove_prefix(std::min(s.find_first_not_of(" \t"), s.size()));
    return s.substr(0, s.find_last_not_of(" \t") + 1);
}

// A string value's own escape rule: every backslash doubled.
std::string StringValue(std::string_view text)
{
    std::string value;
    for (const char c : text) {
        if (c == '\\')
            value += '\\';
        value += c;
    }
    return value;
}
}  // namespace

std::string AutostartEntryPath(const std::string& configHome) { return configHome + "/autostart/marlune.desktop"; }

std::string DesktopExecArgument(std::string_view argument)
{
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string out;
    // An empty argument would vanish without its quotes.
    const bool quoted = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
    if (quoted)
        out += '"';
    for (const char c : argument) {
        if (c == '%') {
            out += "%%";  // a field code otherwise
            continue;
        }
        // Inside the quotes just these four need a backslash; the other reserved characters are
        // covered by the quotes themselves.
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\'))
            out += '\\';
        out += c;
    }
    if (quoted)
        out += '"';
    // The order matters: /a$b becomes "/a\$b" as an argument, then "/a\\$b" in the file, and the
    // reader undoes the layers in reverse.
    return StringValue(out);  // the value is a string too
}

std::optional<std::string> AutostartEntryText(std::string_view program)
{
    // A newline would end the line and let the rest of the path pass for another key. The cast
    // keeps UTF-8 bytes, negative where char is signed, from counting as below 0x20.
    for (const char c : program)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return std::nullopt;
    // TryExec: once the program is removed, the desktop skips the entry
    // instead of failing at every login.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Marlune\n"
           "TryExec=" +
           StringValue(program) +
           "\n"
           "Exec=" +
           DesktopExecArgument(program) +
           "\n"
           "Icon=marlune\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool AutostartEntryEnabled(std::string_view text)
{
    bool inEntry = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline leaves the rest empty, which ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && line.front() == '[') {
            // Keys of other groups do not count, so each header switches the state anew.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = Trimmed(line.substr(0, eq));
        const std::string_view value = Trimmed(line.substr(eq + 1));
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return false;
    }
    // With neither key found the entry is on, and so is an empty text: the caller has to handle a
    // file that is not there.
    return true;
}

}  // namespace marlune
