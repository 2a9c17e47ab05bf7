#include "qt/WindowFonts_qt.h"

#include <fontconfig/fontconfig.h>

#include <QApplication>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/Cp1251.h"
#include "base/UniqueResource.h"
#include "qt/GlyphCache_qt.h"

namespace marlune::qt {

namespace {

void DestroyPattern(FcPattern* pattern) noexcept { FcPatternDestroy(pattern); }
void DestroyConfig(FcConfig* config) noexcept { FcConfigDestroy(config); }
using Pattern = UniqueResource<FcPattern*, &DestroyPattern>;
using Config = UniqueResource<FcConfig*, &DestroyConfig>;

const FcChar8* Fc(const char* text) { return reinterpret_cast<const FcChar8*>(text); }

// A font as Qt asks fontconfig about it, and the characters it may show.
struct Request {
    QStringList families;
    const char* generic;  // the style hint's generic family, a weak one
    std::set<char32_t> text;
};

const char* GenericFamily(QFont::StyleHint hint)
{
    switch (hint) {
    case QFont::SansSerif: return "sans-serif";
    case QFont::Serif: return "serif";
    case QFont::TypeWriter:
    case QFont::Monospace: return "monospace";
    default: return nullptr;
    }
}

// The language Qt's fallback query names for a character's script (for the
// scripts it gives one of their own); the locale's for the rest.
const char* QueryLanguage(char32_t c, const char* locale)
{
    switch (QChar::script(c)) {
    case QChar::Script_Latin: return "en";
    case QChar::Script_Greek: return "el";
    case QChar::Script_Cyrillic: return "ru";
    case QChar::Script_Armenian: return "hy";
    case QChar::Script_Hebrew: return "he";
    case QChar::Script_Arabic: return "ar";
    case QChar::Script_Devanagari: return "hi";
    case QChar::Script_Thai: return "th";
    case QChar::Script_Georgian: return "ka";
    case QChar::Script_Hangul: return "ko";
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana: return "ja";
    case QChar::Script_Bopomofo: return "zh-tw";
    default: return locale;
    }
}

// Punctuation, digits and marks take the script of the text around them.
bool SharedByScripts(char32_t c)
{
    const QChar::Script s = QChar::script(c);
    return s == QChar::Script_Common || s == QChar::Script_Inherited;
}

// The face fontconfig ranks first for a family (and, weakly, the generic
// one) in a language, as Qt's fallback query asks: of those holding c,
// where c is given.
Pattern Best(FcConfig* config, const std::string& family, const char* generic, const char* lang, char32_t c = 0)
{
    Pattern p(FcPatternCreate());
    FcPatternAddString(p.get(), FC_FAMILY, Fc(family.c_str()));
    FcPatternAddInteger(p.get(), FC_SLANT, FC_SLANT_ROMAN);
    if (*lang != '\0')
        FcPatternAddString(p.get(), FC_LANG, Fc(lang));
    if (generic) {
        FcValue value{};
        value.type = FcTypeString;
        value.u.s = Fc(generic);
        FcPatternAddWeak(p.get(), FC_FAMILY, value, FcTrue);
    }
    if (c != 0) {
        FcCharSet* set = FcCharSetCreate();
        FcCharSetAddChar(set, c);
        FcPatternAddCharSet(p.get(), FC_CHARSET, set);
        FcCharSetDestroy(set);
    }
    FcConfigSubstitute(config, p.get(), FcMatchPattern);
    FcDefaultSubstitute(p.get());
    FcResult result = FcResultNoMatch;
    return Pattern(FcFontMatch(config, p.get(), &result));
}

std::string Family(const Pattern& font)
{
    FcChar8* family = nullptr;
    if (!font.get() || FcPatternGetString(font.get(), FC_FAMILY, 0, &family) != FcResultMatch)
        return {};
    return reinterpret_cast<const char*>(family);
}

bool Holds(FcPattern* font, char32_t c)
{
    FcCharSet* set = nullptr;
    return font && FcPatternGetCharSet(font, FC_CHARSET, 0, &set) == FcResultMatch && FcCharSetHasChar(set, c);
}

bool Installed(FcConfig* config, const std::string& family)
{
    Pattern p(FcPatternCreate());
    FcPatternAddString(p.get(), FC_FAMILY, Fc(family.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(config, p.get(), objects);
    FcObjectSetDestroy(objects);
    const bool found = fonts && fonts->nfont > 0;
    if (fonts)
        FcFontSetDestroy(fonts);
    return found;
}

std::string Escaped(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

// The families Qt would take, from the full configuration, for the request's
// text: the first of its families installed, else fontconfig's pick for it,
// and for each character that face lacks, the first in fontconfig's order
// that holds it. Adds to `held` the characters some face holds.
void Consult(FcConfig* full, const Request& r, const char* locale, std::set<std::string>& families,
             std::set<char32_t>& held)
{
    const std::string primary = r.families.value(0).toStdString(), second = r.families.value(1).toStdString();
    const bool primaryInstalled = Installed(full, primary),
               secondInstalled = !second.empty() && Installed(full, second);
    if (secondInstalled)
        families.insert(second);  // Qt's first fallback
    std::set<std::string> langs = {locale};
    for (const char32_t c : r.text)
        langs.insert(QueryLanguage(c, locale));
    for (const std::string& lang : langs) {
        const std::string first = primaryInstalled ? primary : secondInstalled ? second : "";
        const Pattern face = Best(full, first.empty() ? primary : first, r.generic, lang.c_str());
        const std::string family = first.empty() ? Family(face) : first;
        families.insert(family);
        for (const char32_t c : r.text) {
            if (QueryLanguage(c, locale) != lang && !SharedByScripts(c))
                continue;
            if (Holds(face.get(), c)) {
                held.insert(c);
            } else if (const Pattern holder = Best(full, family, r.generic, lang.c_str(), c); Holds(holder.get(), c)) {
                families.insert(Family(holder));
                held.insert(c);
            }
        }
    }
}

// On a thread of its own while the start goes on: a font measured before it
// ends (a box at the start) is measured among all, as it would be without.
void OfferOnly(const Config& full, const std::vector<Request>& requests) noexcept
try {
    Pattern localePattern(FcPatternCreate());
    FcDefaultSubstitute(localePattern.get());
    FcChar8* lang = nullptr;  // as Qt asks, none where fontconfig names none
    const char* locale = FcPatternGetString(localePattern.get(), FC_LANG, 0, &lang) == FcResultMatch
                             ? reinterpret_cast<const char*>(lang)
                             : "";
    std::set<std::string> families = {OverlayFaceFamily(13)};
    std::set<char32_t> held;
    for (const Request& r : requests)
        Consult(full.get(), r, locale, families, held);

    // The desktop's rules, with fonts only of those families.
    Config own(FcInitLoadConfig());
    std::string select = "<fontconfig><selectfont><rejectfont><pattern/></rejectfont><acceptfont>";
    for (const std::string& family : families)
        select += "<pattern><patelt name=\"family\"><string>" + Escaped(family) + "</string></patelt></pattern>";
    select += "</acceptfont></selectfont></fontconfig>";
    if (!own || !FcConfigParseAndLoadFromMemory(own.get(), Fc(select.c_str()), FcFalse) ||
        !FcConfigBuildFonts(own.get()))
        return;
    FcConfigSetRescanInterval(own.get(), 0);  // a rescan would bring every font back

    // Every character the desktop has a face for has one in the set, or the
    // desktop's configuration stays.
    const FcFontSet* fonts = FcConfigGetFonts(own.get(), FcSetSystem);
    for (const char32_t c : held) {
        bool found = false;
        for (int i = 0; fonts && i < fonts->nfont && !found; ++i)
            found = Holds(fonts->fonts[i], c);
        if (!found)
            return;
    }
    FcConfigSetCurrent(own.get());
} catch (...) {
    // Out of memory: the desktop's configuration stays.
}

}  // namespace

QFont DescribedFont(const FontDescription& d, int pixelHeight)
{
    QFont font;
    font.setFamilies({QString::fromLatin1(d.face), QString::fromLatin1(d.fallbackFace)});
    font.setStyleHint(d.cyrillic ? QFont::Serif : QFont::SansSerif);
    font.setPixelSize(std::max(pixelHeight, 1));
    font.setBold(d.bold);
    return font;
}

WindowFonts::WindowFonts(const DriveMounts& drives)
{
    if (const char* choice = std::getenv("MARLUNE_FONTS"); choice && std::strcmp(choice, "all") == 0)
        return;
    std::set<char32_t> cp1251, places;
    for (int b = 0x20; b < 0x100; ++b)
        if (const std::u16string u = Cp1251ToUtf16(std::string(1, static_cast<char>(b)));
            !u.empty() && QChar::isPrint(u[0]))
            cp1251.insert(u[0]);
    for (const std::string& place : drives)
        for (const uint c : QString::fromStdString(place).toUcs4())
            places.insert(c);

    std::vector<Request> requests;
    auto add = [&requests](const QFont& font, const std::set<char32_t>& text) {
        const char* generic = GenericFamily(font.styleHint());
        const auto same = std::find_if(requests.begin(), requests.end(), [&](const Request& r) {
            return r.families == font.families() && r.generic == generic;
        });
        if (same == requests.end())
            requests.push_back({font.families(), generic, text});
        else
            same->text.insert(text.begin(), text.end());
    };
    for (const auto& c : kControls)
        add(DescribedFont(*c.font, c.font->charHeight), cp1251);
    for (const char* widget : {"QMessageBox", "QLabel", "QPushButton", "QTipLabel"})
        add(QApplication::font(widget), cp1251);
    add(QApplication::font("QTipLabel"), places);

    // Loaded here, as the reading's glyph cache would load it next.
    Config full(FcConfigReference(nullptr));
    if (full)
        worker_ = std::thread(OfferOnly, std::move(full), std::move(requests));
}

WindowFonts::~WindowFonts()
{
    if (worker_.joinable())
        worker_.join();
}

}  // namespace marlune::qt
