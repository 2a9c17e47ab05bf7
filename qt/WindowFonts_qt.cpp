#include "qt/WindowFonts_qt.h"

#include <fontconfig/fontconfig.h>
#include <malloc.h>

#include <QApplication>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/ConfigHome_posix.h"
#include "base/Cp1251.h"
#include "base/UniqueResource.h"
#include "qt/GlyphCache_qt.h"

namespace marlune::qt {

namespace {

void DestroyPattern(FcPattern* pattern) noexcept { FcPatternDestroy(pattern); }
void DestroyConfig(FcConfig* config) noexcept { FcConfigDestroy(config); }
using Pattern = UniqueResource<FcPattern*, &DestroyPattern>;
using Config = UniqueResource<FcConfig*, &DestroyConfig>;

// A font as Qt asks fontconfig about it (its families; its style hint's
// generic family, as a weak one), and the characters it may show.
struct Request {
    QStringList families;
    const char* generic = nullptr;
    std::set<char32_t> text;
};

const FcChar8* Fc(const char* text) { return reinterpret_cast<const FcChar8*>(text); }

// The languages Qt's fallback query names for text of a script, where it
// names one of the script's own.
constexpr std::pair<QChar::Script, const char*> kLanguages[] = {
    {QChar::Script_Latin, "en"},      {QChar::Script_Greek, "el"},    {QChar::Script_Cyrillic, "ru"},
    {QChar::Script_Armenian, "hy"},   {QChar::Script_Hebrew, "he"},   {QChar::Script_Arabic, "ar"},
    {QChar::Script_Devanagari, "hi"}, {QChar::Script_Thai, "th"},     {QChar::Script_Georgian, "ka"},
    {QChar::Script_Hangul, "ko"},     {QChar::Script_Hiragana, "ja"}, {QChar::Script_Katakana, "ja"},
    {QChar::Script_Bopomofo, "zh-tw"}};

std::string Language(char32_t c, const std::string& locale)
{
    for (const auto& [script, language] : kLanguages)
        if (QChar::script(c) == script)
            return language;
    return locale;
}

// The face fontconfig ranks first for the families (and, weakly, the
// generic one) in a language, as Qt's fallback query asks; of those that
// hold c, where c is given.
Pattern Best(FcConfig* config, const Request& r, const QStringList& families, const std::string& lang, char32_t c)
{
    Pattern p(FcPatternCreate());
    for (const QString& family : families)
        FcPatternAddString(p.get(), FC_FAMILY, Fc(family.toUtf8().constData()));
    FcPatternAddInteger(p.get(), FC_SLANT, FC_SLANT_ROMAN);
    if (!lang.empty())
        FcPatternAddString(p.get(), FC_LANG, Fc(lang.c_str()));
    if (r.generic)
        FcPatternAddWeak(p.get(), FC_FAMILY, FcValue{FcTypeString, {.s = Fc(r.generic)}}, FcTrue);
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

QString Family(FcPattern* font)
{
    FcChar8* family = nullptr;
    const bool named = font && FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch;
    return named ? QString::fromUtf8(reinterpret_cast<const char*>(family)) : QString();
}

bool Holds(FcPattern* font, char32_t c)
{
    FcCharSet* set = nullptr;
    return font && FcPatternGetCharSet(font, FC_CHARSET, 0, &set) == FcResultMatch && FcCharSetHasChar(set, c);
}

// The families Qt takes for a request's text: its own where installed, else
// fontconfig's pick for the first; for each character that face lacks, the
// first face in fontconfig's order that holds it. Adds to `held` the
// characters some face holds.
void Consult(FcConfig* full, const Request& r, const std::string& locale, std::set<QString>& families,
             std::set<char32_t>& held)
{
    families.insert(r.families.begin(), r.families.end());
    std::set<std::string> langs = {locale};
    for (const char32_t c : r.text)
        langs.insert(Language(c, locale));
    for (const std::string& lang : langs) {
        const Pattern face = Best(full, r, {r.families.value(0)}, lang, 0);
        const QString family = Family(face.get());
        families.insert(family);
        for (const char32_t c : r.text) {
            // Punctuation and digits take the script of the text around them.
            const QChar::Script script = QChar::script(c);
            if (Language(c, locale) != lang && script != QChar::Script_Common && script != QChar::Script_Inherited)
                continue;
            const Pattern holder = Holds(face.get(), c) ? Pattern() : Best(full, r, {family}, lang, c);
            if (!holder || Holds(holder.get(), c)) {
                families.insert(Family(holder ? holder.get() : face.get()));
                held.insert(c);
            }
        }
    }
}

std::string Accepted(const char* element, const QString& value)
{
    return "<pattern><patelt name=\"" + std::string(element) + "\"><string>" + value.toHtmlEscaped().toStdString() +
           "</string></patelt></pattern>";
}

// A font measured before this ends (a box at the start) is measured among
// all, as it would be without.
void OfferOnly(const Config& full, const std::vector<Request>& requests) noexcept
try {
    Pattern defaults(FcPatternCreate());
    FcDefaultSubstitute(defaults.get());
    FcChar8* lang = nullptr;  // Qt names none where fontconfig's defaults name none
    const std::string locale = FcPatternGetString(defaults.get(), FC_LANG, 0, &lang) == FcResultMatch
                                   ? reinterpret_cast<const char*>(lang)
                                   : "";
    std::set<QString> families;
    std::set<char32_t> held;
    for (const Request& r : requests)
        Consult(full.get(), r, locale, families, held);

    // The desktop's rules; of its fonts, those families and the reading's face.
    std::string accepted = Accepted("file", QString::fromStdString(GlyphCache(13).FaceFile()));
    for (const QString& family : families)
        accepted += Accepted("family", family);
    const std::string select = "<fontconfig><selectfont><rejectfont><pattern/></rejectfont><acceptfont>" + accepted +
                               "</acceptfont></selectfont></fontconfig>";
    const Config own(FcInitLoadConfig());
    if (!own || !FcConfigParseAndLoadFromMemory(own.get(), Fc(select.c_str()), FcFalse) ||
        !FcConfigBuildFonts(own.get()))
        return;
    FcConfigSetRescanInterval(own.get(), 0);  // a rescan would bring every font back
    const FcFontSet* fonts = FcConfigGetFonts(own.get(), FcSetSystem);
    const auto inSet = [fonts](char32_t c) {
        return fonts &&
               std::any_of(fonts->fonts, fonts->fonts + fonts->nfont, [c](FcPattern* f) { return Holds(f, c); });
    };
    if (std::all_of(held.begin(), held.end(), inSet))
        FcConfigSetCurrent(own.get());
} catch (...) {
    // Out of memory: the desktop's configuration stays.
}

}  // namespace

QFont MakeFont(const FontDescription& d, int pixelHeight)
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
    // Any Windows-1251 character; the mount points; and what an error box of
    // the start at login may say: a path in the configuration folder and the
    // system's error texts, in the locale's language.
    std::set<char32_t> text;
    for (int b = 0x20; b < 0x100; ++b)
        if (const std::u16string u = Cp1251ToUtf16(std::string(1, static_cast<char>(b))); QChar::isPrint(u[0]))
            text.insert(u[0]);
    std::vector<std::string> said(drives.begin(), drives.end());
    said.push_back(ConfigHome());
    for (int error = 1; error < 134; ++error)
        said.push_back(std::strerror(error));
    for (const std::string& words : said)
        for (const char32_t c : QString::fromStdString(words).toUcs4())
            text.insert(c);
    std::vector<Request> requests;
    auto add = [&requests, &text](const QFont& font) {
        const QFont::StyleHint h = font.styleHint();
        const Request r{font.families(),
                        h == QFont::SansSerif ? "sans-serif"
                        : h == QFont::Serif   ? "serif"
                                              : nullptr,
                        text};
        if (std::none_of(requests.begin(), requests.end(),
                         [&r](const Request& o) { return o.families == r.families && o.generic == r.generic; }))
            requests.push_back(r);
    };
    for (const auto& c : kControls)
        add(MakeFont(*c.font, c.font->charHeight));
    for (const char* widget : {"QMessageBox", "QLabel", "QPushButton", "QTipLabel", "QMenu"})
        add(QApplication::font(widget));

    // Loaded here, where the reading's glyph cache would load it next.
    Config full(FcConfigReference(nullptr));
    if (full)
        worker_ = std::thread([full = std::move(full), requests = std::move(requests)]() mutable {
            OfferOnly(full, requests);
            full.reset();    // the list of every font goes where the set became current
            malloc_trim(0);  // and so does what the analysis took
        });
}

WindowFonts::~WindowFonts()
{
    if (worker_.joinable())
        worker_.join();
}

}  // namespace marlune::qt
