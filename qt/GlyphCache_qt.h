#pragma once
// The overlay font's glyphs, each rasterised by FreeType the first time a
// reading needs it and kept for the life of the process. fontconfig picks the
// face once, the way the desktop's toolkits would for "Arial Black" at that
// pixel size (or the heaviest weight of the face standing in), and says how
// to rasterise it (grey or plain, hinted or not).
// Glyphs stand side by side at their advances: no shaping, no kerning, as the
// Windows build's text output places them. Used from one thread at a time.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace marlune::qt {

// One character's coverage, 0 to 255 a pixel, row by row, placed by its
// bearings from the pen on the baseline.
struct Glyph {
    std::int32_t advance = 0;
    std::int32_t left = 0;  // from the pen to the bitmap's first column
    std::int32_t top = 0;   // from the baseline up to the bitmap's first row
    std::int32_t width = 0;
    std::int32_t rows = 0;
    std::vector<std::uint8_t> coverage;
};

class GlyphCache {
public:
    // Without any face to be had (no fonts at all) the glyphs are empty and
    // the boxes are still painted.
    explicit GlyphCache(std::int32_t pixelSize);
    ~GlyphCache();
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // The glyph of one Windows-1251 byte.
    const Glyph& Get(char cp1251);
    // The sum of the characters' advances.
    std::int32_t TextWidth(std::string_view cp1251);

    std::int32_t Ascent() const noexcept { return ascent_; }
    // As high as the font's character cells: ascent and descent.
    std::int32_t CellHeight() const noexcept { return cellHeight_; }
    // The file of the face fontconfig matched; empty when there was none.
    const std::string& FaceFile() const noexcept;

private:
    struct Face;
    Glyph Rasterise(char32_t code) const;

    std::unique_ptr<Face> face_;
    std::int32_t ascent_ = 0;
    std::int32_t cellHeight_ = 0;
    std::array<char32_t, 256> unicode_{};
    std::array<std::unique_ptr<Glyph>, 256> glyphs_;
};

}  // namespace marlune::qt
