/*
 * Builds the title, error and About texts as plain strings, with no shared state and no order
 * between the calls.
 */
#include "app/AppRules.h"

#include "base/Cp1251.h"

namespace marlune {

std::string ApplicationTitle(std::string_view executablePath)
{
    const auto slash = executablePath.find_last_of("\\/:");
    std::string_view name = slash == std::string_view::npos ? executablePath : executablePath.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    if (name.empty())
        return {};
    std::string title = LowerCp1251(name);
    // "C:\Tools\MARLUNE.EXE" is cut to "MARLUNE", lowered to "marlune", and gets its first letter
    // back as "Marlune".
    title.front() = name.front();
    return title;
}

std::string ErrorBoxText(std::string_view message)
{
    std::string text(message);
    // Where char is signed, a byte above 0x7F would compare as negative; the casts let a message
    // ending in such a letter still get its full stop.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text.push_back('.');
    return text;
}

std::string AboutText() { return "Marlune  v" MARLUNE_VERSION "  by the Marlune developers"; }

std::string ExceptionText(std::exception_ptr error)
{
    try {
        // Rethrowing a null pointer is undefined, so a null falls through to the last line.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "Unknown error";
}

}  // namespace marlune
