#include <clocale>
#include <cstdlib>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include "base/Cp1251.h"
#include "base/UniqueResource.h"
#include "disk/RegionalSettings.h"

namespace marlune {
namespace {

void CloseConverter(iconv_t converter) noexcept { ::iconv_close(converter); }
iconv_t NoConverter() noexcept { return reinterpret_cast<iconv_t>(-1); }
using Converter = UniqueResource<iconv_t, &CloseConverter, &NoConverter>;

void FreeLocale(locale_t loc) noexcept { ::freelocale(loc); }
using Locale = UniqueResource<locale_t, &FreeLocale>;

// The locale's text is in its own character set (UTF-8 nowadays); the
// reading is Windows-1251, where a character it lacks shows as '?', as it
// does on Windows. Text that cannot be converted at all counts as none.
std::string ToCp1251(const std::string& text, const char* codeset)
{
    Converter converter(::iconv_open("WCHAR_T", codeset));
    if (!converter)
        return {};
    std::wstring wide(text.size(), L'\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* out = reinterpret_cast<char*>(wide.data());
    std::size_t outLeft = wide.size() * sizeof(wchar_t);
    if (::iconv(converter.get(), &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1))
        return {};
    wide.resize(wide.size() - outLeft / sizeof(wchar_t));
    return WideToCp1251(wide);
}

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
        if (separator_.empty() || name_ != name || path_ != where) {  // never loaded: Load gives no ""
            name_ = name;
            path_ = where;
            separator_ = Load(name);
        }
        return separator_;
    }

private:
    static std::string Load(const char* name)
    {
        // The character set is the locale's LC_CTYPE's, loaded under the same name.
        const Locale loc(::newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, name, static_cast<locale_t>(0)));
        if (!loc)
            return ".";
        const std::string sep = ToCp1251(::nl_langinfo_l(RADIXCHAR, loc.get()), ::nl_langinfo_l(CODESET, loc.get()));
        return sep.empty() ? "." : sep;
    }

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
