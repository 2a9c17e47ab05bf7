#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>

#include "disk/RegionalSettings.h"

namespace marlune {
namespace {

// The user's numeric locale from the environment, asked for by name each
// time, so the process locale (usually "C") never decides it by accident.
class EnvironmentRegionalSettings final : public RegionalSettings {
public:
    std::string DecimalSeparator() const override
    {
        const char* name = nullptr;
        for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
            if (const char* v = std::getenv(var); v && *v) {
                name = v;
                break;
            }
        }
        if (name == nullptr)
            return ".";
        locale_t loc = ::newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
        if (loc == static_cast<locale_t>(0))
            return ".";
        std::string sep = ::nl_langinfo_l(RADIXCHAR, loc);
        ::freelocale(loc);
        return sep.empty() ? "." : sep;
    }
};

}  // namespace

std::unique_ptr<RegionalSettings> MakePlatformRegionalSettings()
{
    return std::make_unique<EnvironmentRegionalSettings>();
}

}  // namespace marlune
