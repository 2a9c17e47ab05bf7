/*
 * Checks the colour palette, whose 17 entries each tie an index to a word, a colour and a list
 * label. Lookups go from index to word or colour and from word back to index; a miss gives an
 * empty optional or -1. The last tests compare the labels in both colour lists with the palette,
 * because a list position is used directly as a palette index.
 */
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "settings/ListTable.h"
#include "overlay/Palette.h"

namespace marlune::testing {
namespace {

TEST(PaletteTest, EveryIndexRoundTripsThroughItsWord)
{
    // Two entries sharing a word would fail here, since a word leads back to one index only.
    for (std::int32_t i = 0; i < 17; ++i) {
        const auto word = PaletteWord(i);
        ASSERT_TRUE(word.has_value()) << i;
        EXPECT_EQ(PaletteIndex(*word), i) << *word;
        ASSERT_TRUE(PaletteColour(i).has_value()) << i;
    }
}

TEST(PaletteTest, KnownEntries)
{
    EXPECT_EQ(PaletteIndex("background"), 16);
    EXPECT_EQ(PaletteIndex("Lime"), 15);
    EXPECT_EQ(PaletteIndex("White"), 0);
    EXPECT_EQ(*PaletteWord(16), "background");
    EXPECT_EQ(*PaletteWord(15), "Lime");
    EXPECT_EQ(*PaletteColour(0), Rgb(255, 255, 255));
    EXPECT_EQ(*PaletteColour(1), Rgb(0, 0, 0));
    EXPECT_EQ(*PaletteColour(3), 0x000080u);  // maroon: red in the low byte
    EXPECT_EQ(*PaletteColour(8), 0x800000u);  // navy: blue in the high byte
    EXPECT_EQ(*PaletteColour(15), 0x00FF00u);
    // The desktop's colour, looked up when painting, not a fixed RGB.
    EXPECT_EQ(*PaletteColour(16), SystemColour(1));
    // Entry 16 holds a system colour reference, so it has to be told apart from the plain RGB
    // values of entries 0 to 15.
    EXPECT_TRUE(IsSystemColour(*PaletteColour(16)));
    for (std::int32_t i = 0; i < 16; ++i)
        EXPECT_FALSE(IsSystemColour(*PaletteColour(i))) << i;
}

class PaletteIndexMiss : public ::testing::TestWithParam<std::string> {};

TEST_P(PaletteIndexMiss, NoEntryForAnythingButTheExactWord) { EXPECT_EQ(PaletteIndex(GetParam()), -1); }

// Matching is exact in case, spaces and length. The string built with length 5 keeps its trailing
// null character, so a comparison that stopped at the null would wrongly find Lime. BG is the
// label of entry 16, not its word.
INSTANTIATE_TEST_SUITE_P(Words, PaletteIndexMiss,
                         ::testing::Values("BG", "lime", "LIME", "Lime ", " Lime", "", "Background", "white",
                                           std::string("Lime\0", 5), "Limes", "Gray\r"));

TEST(PaletteTest, OutOfRangeIndexesHaveNoWordAndNoColour)
{
    // Covers both sides of the range 0 to 16 and the extremes of the integer type.
    for (std::int32_t i :
         {-1, 17, 18, 100, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}) {
        EXPECT_FALSE(PaletteWord(i).has_value()) << i;
        EXPECT_FALSE(PaletteColour(i).has_value()) << i;
    }
}

TEST(PaletteTest, ColourListsShowTheLabelsInPaletteOrder)
{
    const auto background = Entries(Row(ListId::Background));
    const auto text = Entries(Row(ListId::TextColour));
    ASSERT_EQ(background.size(), 17u);
    ASSERT_EQ(Palette.size(), 17u);
    // Both lists must have the same order, as one index has to mean the same colour in either.
    EXPECT_EQ(background, text);
    for (std::size_t i = 0; i < 17; ++i) {
        EXPECT_EQ(background[i], kColourNames[i].label);
        // Label and word agree everywhere but at the last entry.
        if (i < 16) {
            EXPECT_EQ(background[i], *PaletteWord(static_cast<std::int32_t>(i)));
        }
    }
    // Here the label is BG while the word is background, so a label cannot stand in for the word
    // at this entry.
    EXPECT_EQ(background[16], "BG");
    EXPECT_STREQ(Row(ListId::Background).initialText, "BG");
    EXPECT_STREQ(Row(ListId::TextColour).initialText, "Lime");
}

}  // namespace
}  // namespace marlune::testing
