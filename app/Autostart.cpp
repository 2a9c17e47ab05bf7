/*
 * Turns a program path into the text of a desktop entry, and reads such a text back to tell
 * whether it asks for the start. Writing checks the path first, then escapes it in two ways, once
 * for TryExec and once for Exec. Reading is a single pass over the lines that stops at the first
 * key switching the entry off. No state is kept between calls.
 */
#include "app/Autostart.h"

namespace marlune {

namespace {
// The rules allow blanks around the '=' of a key.
std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}
}  // namespace

std::string AutostartEntryPath(const std::string& configHome) { return configHome + "/autostart/marlune.desktop"; }

std::string DesktopExecArgument(std::string_view argument)
{
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string out;
    // An empty argument is quoted too, since without the quotes it would vanish from the command
    // line.
    const bool quoted = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
    if (quoted)
        out += '"';
    for (const char c : argument) {
        if (c == '%') {
            out += "%%";  // a field code otherwise
            continue;
        }
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\'))
            out += '\\';
        out += c;
    }
    if (quoted)
        out += '"';
    // The value is a string too, whose own escape rule doubles backslashes.
    std::string value;
    // This must run after the quoting, over its result: /opt/a$b first becomes "/opt/a\$b" in
    // quotes, then "/opt/a\\$b", and a reader undoes the two layers in the opposite order.
    for (const char c : out) {
        if (c == '\\')
            value += '\\';
        value += c;
    }
    return value;
}

std::optional<std::string> AutostartEntryText(std::string_view program)
{
    // A newline in the path would end its line and start another key. The cast keeps UTF-8 bytes
    // above 0x7F from passing for control characters where char is signed.
    for (const char c : program)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return std::nullopt;
    // TryExec: once the program is removed, the desktop skips the entry
    // instead of failing at every login.
    std::string tryExec;
    // TryExec is a plain string and not a command line, so it gets the backslash rule alone,
    // without quotes or doubled percent signs.
    for (const char c : program) {
        if (c == '\\')
            tryExec += '\\';
        tryExec += c;
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Marlune\n"
           "TryExec=" +
           tryExec +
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
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && line.front() == '[') {
            // Every header sets this anew, so the same keys in another group, such as a desktop
            // action, do not count.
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
    // Without a key that says otherwise the entry is on.
    return true;
}

}  // namespace marlune
