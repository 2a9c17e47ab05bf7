#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>

#include "disk/RegionalSettings.h"

namespace marlune {
namespace {

// The user's numeric locale from the environment, asked for by name, so the
// process locale (usually "C") never decides it by accident.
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
        // Loading a locale costs far more than the rest of a tick; what it
        // gives depends only on its name and on where locales are looked up,
        // so it is loaded again only when one of the two differs from the
        // last time (a changed variable shows at the next call).
        const char* path = std::getenv("LOCPATH");
        const std::string where = path ? path : "";
        if (!cached_ || name_ != name || path_ != where) {
            name_ = name;
            path_ = where;
            separator_ = Load(name);
            cached_ = true;
        }
        return separator_;
    }

private:
    static std::string Load(const char* name)
    {
        locale_t loc = ::newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
        if (loc == static_cast<locale_t>(0))
            return ".";
        std::string sep = ::nl_langinfo_l(RADIXCHAR, loc);
        ::freelocale(loc);
        return sep.empty() ? "." : sep;
    }

    mutable bool cached_ = false;
    mutable std::string name_;
    mutable std::string path_;
    mutable std::string separator_;
};

}  // namespace

std::unique_ptr<RegionalSettings> MakePlatformRegionalSettings()
{
    return std::make_unique<EnvironmentRegionalSettings>();
}

}  // namespace marlune
