/*
 * The constructor turns a pixel size into an opened, sized face plus the flags for rendering it,
 * and fills a table from Windows-1251 bytes to Unicode. Get looks up a byte in that table and has
 * Rasterise copy the glyph out of FreeType on first use; TextWidth goes through the same cache. If
 * setup stops early, face_ stays null and Rasterise returns empty glyphs.
 */
#include "qt/GlyphCache_qt.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <string>

#include "base/Cp1251.h"
#include "base/UniqueResource.h"

namespace marlune::qt {

namespace {

void DoneLibrary(FT_Library library) noexcept { FT_Done_FreeType(library); }
void DoneFace(FT_Face face) noexcept { FT_Done_Face(face); }
void DestroyPattern(FcPattern* pattern) noexcept { FcPatternDestroy(pattern); }

using Library = UniqueResource<FT_Library, &DoneLibrary>;
using FaceHandle = UniqueResource<FT_Face, &DoneFace>;
using Pattern = UniqueResource<FcPattern*, &DestroyPattern>;

constexpr char kFace[] = "Arial Black";

bool PatternBool(FcPattern* p, const char* key, bool fallback)
{
    FcBool value = fallback ? FcTrue : FcFalse;
    FcPatternGetBool(p, key, 0, &value);
    return value != FcFalse;
}

// FreeType's 26.6 fixed point to whole pixels, halves going up: 95 (about 1.48) gives 127 >> 6 =
// 1, and 96 (1.5) gives 128 >> 6 = 2.
std::int32_t RoundedPixels(FT_Pos v) noexcept { return static_cast<std::int32_t>((v + 32) >> 6); }

}  // namespace

// Member order matters: face is destroyed before library, as FT_Done_FreeType would itself free
// the faces still open and leave face dangling.
struct GlyphCache::Face {
    Library library;
    FaceHandle face;
    std::string file;
    FT_Int32 loadFlags = FT_LOAD_DEFAULT;
    FT_Render_Mode renderMode = FT_RENDER_MODE_NORMAL;
};

GlyphCache::GlyphCache(std::int32_t pixelSize)
{
    for (int b = 0; b < 256; ++b) {
        const std::u16string u = Cp1251ToUtf16(std::string(1, static_cast<char>(b)));
        unicode_[static_cast<std::size_t>(b)] = u.empty() ? U'?' : static_cast<char32_t>(u[0]);
    }
    cellHeight_ = std::max(pixelSize, 1);
    ascent_ = cellHeight_;

    auto face = std::make_unique<Face>();
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return;
    face->library = Library(library);

    Pattern wanted(FcPatternCreate());
    if (!wanted.get() || !FcInit())
        return;
    FcPatternAddString(wanted.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(kFace));
    FcPatternAddDouble(wanted.get(), FC_PIXEL_SIZE, static_cast<double>(pixelSize));
    // The reading is designed heavy: where "Arial Black" is missing, the black
    // or else the bold weight of the face standing in.
    FcPatternAddInteger(wanted.get(), FC_WEIGHT, FC_WEIGHT_BLACK);
    FcPatternAddInteger(wanted.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, wanted.get(), FcMatchPattern);
    FcDefaultSubstitute(wanted.get());
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(nullptr, wanted.get(), &result));
    FcChar8* file = nullptr;
    if (!match.get() || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
        return;
    // One font file can hold several faces; without an index in the match, the first is opened.
    int index = 0;
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    double size = pixelSize;
    FcPatternGetDouble(match.get(), FC_PIXEL_SIZE, 0, &size);

    FT_Face ftFace = nullptr;
    if (FT_New_Face(face->library.get(), reinterpret_cast<const char*>(file), index, &ftFace) != 0)
        return;
    face->face = FaceHandle(ftFace);
    // Copied because the string belongs to the match pattern, which is destroyed when the
    // constructor ends.
    face->file = reinterpret_cast<const char*>(file);
    const FT_UInt pixels = static_cast<FT_UInt>(std::max(1L, std::lround(size)));
    if (FT_Set_Pixel_Sizes(ftFace, 0, pixels) != 0 && ftFace->num_fixed_sizes > 0)
        FT_Select_Size(ftFace, 0);  // a bitmap face: its first strike

    // Rasterised as the match says, in grey unless antialiasing is off.
    const bool antialias = PatternBool(match.get(), FC_ANTIALIAS, true);
    const bool hinting = PatternBool(match.get(), FC_HINTING, true);
    const bool autohint = PatternBool(match.get(), FC_AUTOHINT, false);
    int hintStyle = FC_HINT_FULL;
    FcPatternGetInteger(match.get(), FC_HINT_STYLE, 0, &hintStyle);
    FT_Int32 flags = FT_LOAD_DEFAULT;
    // The first case that applies wins: with antialiasing off and slight hinting, the mono target
    // is chosen, in step with the mono render mode below.
    if (!hinting || hintStyle == FC_HINT_NONE)
        flags |= FT_LOAD_NO_HINTING;
    else if (!antialias)
        flags |= FT_LOAD_TARGET_MONO;
    else if (hintStyle == FC_HINT_SLIGHT)
        flags |= FT_LOAD_TARGET_LIGHT;
    else
        flags |= FT_LOAD_TARGET_NORMAL;
    if (autohint)
        flags |= FT_LOAD_FORCE_AUTOHINT;
    face->loadFlags = flags;
    face->renderMode = antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;

    // The cell as the toolkits measure it: the face's own ascent and descent
    // at this size, each rounded to the nearest pixel (FreeType's size
    // metrics round the ascent up, a pixel more at some sizes).
    const FT_Size_Metrics& m = ftFace->size->metrics;
    FT_Pos ascender = m.ascender, descender = m.descender;
    if (FT_IS_SCALABLE(ftFace)) {
        ascender = FT_MulFix(ftFace->ascender, m.y_scale);
        descender = FT_MulFix(ftFace->descender, m.y_scale);
    }
    ascent_ = RoundedPixels(ascender);
    // The descender is negative below the baseline, hence the sign change: 1130 and -300 in 26.6
    // units give 18 + 5 = 23 pixels.
    cellHeight_ = std::max(1, ascent_ + RoundedPixels(-descender));
    face_ = std::move(face);
}

// Defined here, where Face is a complete type, as the unique_ptr needs to delete it.
GlyphCache::~GlyphCache() = default;

const std::string& GlyphCache::FaceFile() const noexcept
{
    static const std::string none;
    return face_ ? face_->file : none;
}

const Glyph& GlyphCache::Get(char cp1251)
{
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed. An
    // empty glyph fills its slot too, so a failed one is not tried again.
    auto& slot = glyphs_[static_cast<unsigned char>(cp1251)];
    if (!slot)
        slot = std::make_unique<Glyph>(Rasterise(unicode_[static_cast<unsigned char>(cp1251)]));
    return *slot;
}

// Sums advances already rounded one by one: two of 666 units (about 10.4 pixels) make 20, not the
// 21 their exact sum would round to.
std::int32_t GlyphCache::TextWidth(std::string_view cp1251)
{
    std::int32_t width = 0;
    for (const char c : cp1251)
        width += Get(c).advance;
    return width;
}

Glyph GlyphCache::Rasterise(char32_t code) const
{
    Glyph glyph;
    if (!face_)
        return glyph;
    FT_Face face = face_->face.get();
    if (FT_Load_Char(face, code, face_->loadFlags) != 0)
        return glyph;
    FT_GlyphSlot slot = face->glyph;
    // Taken before rendering, so a glyph that fails to render still moves the pen.
    glyph.advance = RoundedPixels(slot->advance.x);
    if (FT_Render_Glyph(slot, face_->renderMode) != 0)
        return glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<std::int32_t>(bitmap.width);
    glyph.rows = static_cast<std::int32_t>(bitmap.rows);
    glyph.coverage.assign(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.rows), 0);
    for (std::int32_t y = 0; y < glyph.rows; ++y) {
        // Rows are pitch bytes apart, which need not equal the width.
        const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        std::uint8_t* out = glyph.coverage.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(glyph.width);
        for (std::int32_t x = 0; x < glyph.width; ++x) {
            // Mono rows pack eight pixels a byte, leftmost in the high bit: x = 10 tests row[1]
            // against 0x20. Pixels of other modes stay at 0.
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                out[x] = row[x];
        }
    }
    return glyph;
}

}  // namespace marlune::qt
