/*
 * Works out name and value pairs through the reader alone and sets nothing itself.
 */
#include "qt/StartEnvironment_qt.h"

namespace marlune {

namespace {
bool IsSet(const EnvironmentReader& getenv, const char* name)
{
    const char* value = getenv(name);
    // An empty value counts as unset; the null test must precede the dereference.
    return value != nullptr && *value != '\0';
}
}  // namespace

std::vector<std::pair<std::string, std::string>> StartEnvironment(const EnvironmentReader& getenv)
{
    std::vector<std::pair<std::string, std::string>> settings;
    if (IsSet(getenv, "WAYLAND_DISPLAY") && !IsSet(getenv, "QT_QPA_PLATFORM"))
        settings.emplace_back("QT_QPA_PLATFORM", "xcb");
    // Any one of the three, even QT_SCALE_FACTOR=1, keeps this pair out.
    if (!IsSet(getenv, "QT_ENABLE_HIGHDPI_SCALING") && !IsSet(getenv, "QT_SCALE_FACTOR") &&
        !IsSet(getenv, "QT_SCREEN_SCALE_FACTORS"))
        settings.emplace_back("QT_ENABLE_HIGHDPI_SCALING", "0");
    return settings;
}

}  // namespace marlune
