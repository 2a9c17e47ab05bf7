/*
 * Checks how byte counts become the short disk reading, and how a finished reading becomes words.
 * Two tables pin FormatMegabytes and FormatGigabytes on their own, because whole megabytes are
 * rounded while gigabytes are cut after one decimal. The fixture then runs BuildReadingText
 * against fake volumes and a fixed separator, so a test can choose the answer to each query and
 * see which drives were asked. The last table checks ReadingInWords without any volume.
 */
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "disk/ReadingText.h"
#include "tests/support/Fakes.h"

namespace marlune::testing {
namespace {

struct BytesCase {
    std::int64_t bytes;
    std::string text;
};

std::ostream& operator<<(std::ostream& os, const BytesCase& c) { return os << c.bytes << " -> " << c.text; }

class FormatMegabytesTable : public ::testing::TestWithParam<BytesCase> {};

TEST_P(FormatMegabytesTable, RoundsToNearestWithTiesToEven)
{
    EXPECT_EQ(FormatMegabytes(GetParam().bytes), GetParam().text);
}

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

// The ties show the even rule: 0.5 MB gives 0, 1.5 and 2.5 both give 2, and 3.5 gives 4. One byte
// past half is no tie and gives 1. The negative rows mirror this, and minus half a megabyte must
// read 0, not -0.
INSTANTIATE_TEST_SUITE_P(
    Megabytes, FormatMegabytesTable,
    ::testing::Values(BytesCase{0, "0"}, BytesCase{-1, "0"}, BytesCase{1, "0"}, BytesCase{kMiB / 2, "0"},
                      BytesCase{kMiB / 2 + 1, "1"}, BytesCase{kMiB - 1, "1"}, BytesCase{kMiB, "1"},
                      BytesCase{kMiB + kMiB / 2, "2"}, BytesCase{2 * kMiB + kMiB / 2, "2"},
                      BytesCase{3 * kMiB + kMiB / 2, "4"}, BytesCase{12345 * kMiB, "12345"}, BytesCase{-kMiB / 2, "0"},
                      BytesCase{-kMiB / 2 - 1, "-1"}, BytesCase{-kMiB, "-1"}, BytesCase{-(kMiB + kMiB / 2), "-2"},
                      BytesCase{-(2 * kMiB + kMiB / 2), "-2"}, BytesCase{-(3 * kMiB + kMiB / 2), "-4"},
                      // 2^63 - 1 bytes is a hair below 2^43 megabytes.
                      BytesCase{kInt64Max, "8796093022208"}, BytesCase{kInt64Min, "-8796093022208"},
                      BytesCase{1024 * kGiB, "1048576"}));

struct GigabytesCase {
    std::int64_t bytes;
    std::string separator;
    std::string text;
};

std::ostream& operator<<(std::ostream& os, const GigabytesCase& c)
{
    return os << c.bytes << " '" << c.separator << "' -> " << c.text;
}

class FormatGigabytesTable : public ::testing::TestWithParam<GigabytesCase> {};

// The quotient is rounded to 15 significant digits and then cut, not rounded, after one decimal:
// 13915694039 bytes are 12.96 GB and read 12,9. A whole number shows no decimal, while a single
// byte leaves a fraction and reads 0,0.
TEST_P(FormatGigabytesTable, FifteenDigitsThenCutAfterFirstDecimal)
{
    EXPECT_EQ(FormatGigabytes(GetParam().bytes, GetParam().separator), GetParam().text);
}

// 0.0001 GB and the last byte below 0.1 GB.
constexpr std::int64_t kTenThousandthGiB = 107375;
// A tenth of a gigabyte is 107374182.4 bytes, so this count still reads 0,0 and one byte more
// reads 0,1.
constexpr std::int64_t kBelowTenthGiB = 107374182;

// Small negative amounts lose both sign and decimal: -1 byte reads 0 although 1 byte reads 0,0. In
// the carry row, 10000000 GB less 4 bytes is 9999999.9999999963, which 15 digits turn into
// 10000000; cutting first would give 9999999,9.
INSTANTIATE_TEST_SUITE_P(
    Comma, FormatGigabytesTable,
    ::testing::Values(GigabytesCase{kGiB + kGiB / 2, ",", "1,5"}, GigabytesCase{10 * kGiB, ",", "10"},
                      GigabytesCase{0, ",", "0"}, GigabytesCase{kTenThousandthGiB, ",", "0,0"},
                      GigabytesCase{kGiB / 20, ",", "0,0"}, GigabytesCase{kBelowTenthGiB, ",", "0,0"},
                      GigabytesCase{kBelowTenthGiB + 1, ",", "0,1"}, GigabytesCase{13 * kGiB - 1, ",", "12,9"},
                      GigabytesCase{13 * kGiB, ",", "13"}, GigabytesCase{13915694039, ",", "12,9"},
                      GigabytesCase{12 * kGiB + kGiB / 20 + 1, ",", "12,0"}, GigabytesCase{1, ",", "0,0"},
                      GigabytesCase{-1, ",", "0"}, GigabytesCase{-kGiB / 20, ",", "0"},
                      GigabytesCase{-(kGiB + kGiB / 2), ",", "-1,5"}, GigabytesCase{-10 * kGiB, ",", "-10"},
                      GigabytesCase{100000 * kGiB, ",", "100000"},
                      // Rounding to 15 significant digits carries into the whole part first.
                      GigabytesCase{10000000 * kGiB - 4, ",", "10000000"}, GigabytesCase{kInt64Max, ",", "8589934592"},
                      GigabytesCase{kInt64Min, ",", "-8589934592"}));

// The separator goes in as a whole string, so it may be longer than one character, and it is left
// out where no decimal is shown.
INSTANTIATE_TEST_SUITE_P(OtherSeparators, FormatGigabytesTable,
                         ::testing::Values(GigabytesCase{13915694039, ".", "12.9"},
                                           GigabytesCase{kGiB + kGiB / 2, ".", "1.5"},
                                           GigabytesCase{10 * kGiB, ".", "10"}, GigabytesCase{kGiB / 20, ".", "0.0"},
                                           GigabytesCase{kGiB + kGiB / 2, "<>", "1<>5"},
                                           GigabytesCase{10 * kGiB, "<>", "10"}, GigabytesCase{-1, "\xA0", "0"}));

class BuildReadingTextTest : public ::testing::Test {
protected:
    std::string Build(const std::string& drive, std::int32_t style, std::int32_t size)
    {
        return BuildReadingText(drive, style, size, volumes, comma);
    }

    // Declared before volumes, which takes its address: members are destroyed in reverse order, so
    // the log outlives its user.
    EventLog log;
    FakeVolumes volumes{&log};
    FixedRegional comma{","};
};

TEST_F(BuildReadingTextTest, UsedMegabytesOfOneGigabyteWith256Free)
{
    volumes.Set(3, kGiB, 256 * kMiB);
    const std::string text = Build("C:", 0, 1);
    EXPECT_EQ(text, "C:. 768 mb");
    EXPECT_EQ(text.size(), 10u);
}

struct PiecesCase {
    std::int32_t style;
    std::int32_t size;
    std::string text;
    int queries;
};

class ReadingPiecesTable : public BuildReadingTextTest, public ::testing::WithParamInterface<PiecesCase> {};

// Style 0 gives used space and size 0 gigabytes; the other values tried, -1 among them, give free
// space and megabytes. Used space is 20480 - 12345 = 8135 MB, or 7.94 GB, cut to 7,9. It costs a
// second query because the size is needed too.
TEST_P(ReadingPiecesTable, MarkerAndUnitFollowTheSelections)
{
    // 20 GB volume, 12345 MB (about 12.06 GB) free.
    volumes.Set(5, 20 * kGiB, 12345 * kMiB);
    EXPECT_EQ(Build("E:", GetParam().style, GetParam().size), GetParam().text);
    EXPECT_EQ(volumes.CallsFor(5), GetParam().queries);
    EXPECT_EQ(volumes.Calls().size(), static_cast<std::size_t>(GetParam().queries));
}

INSTANTIATE_TEST_SUITE_P(Selections, ReadingPiecesTable,
                         ::testing::Values(PiecesCase{1, 1, "E:` 12345 mb", 1}, PiecesCase{1, 0, "E:` 12,0 gb", 1},
                                           PiecesCase{0, 1, "E:. 8135 mb", 2}, PiecesCase{0, 0, "E:. 7,9 gb", 2},
                                           PiecesCase{-1, -1, "E:` 12345 mb", 1}, PiecesCase{-1, 0, "E:` 12,0 gb", 1},
                                           PiecesCase{0, -1, "E:. 8135 mb", 2}, PiecesCase{2, 2, "E:` 12345 mb", 1},
                                           PiecesCase{7, 0, "E:` 12,0 gb", 1}));

// An empty drive text becomes drive number 0, and the reading then starts directly with its
// marker.
TEST_F(BuildReadingTextTest, EmptyDriveTextAsksTheCurrentDirectorysDrive)
{
    volumes.Set(0, 10 * kGiB, 3 * kMiB);
    EXPECT_EQ(Build("", 1, 1), "` 3 mb");
    EXPECT_EQ(volumes.Calls(), std::vector<DriveNumberT>{0});
}

TEST_F(BuildReadingTextTest, UsedStyleAsksTheSizeAfterTheFreeSpace)
{
    // Each query answers differently: only "free from the first, size from the
    // second" gives 10 GB - 4 GB.
    volumes.Script(4, {4 * kGiB, 99 * kGiB});
    // Script takes the free space before the size, the reverse of Set. Taking both values from one
    // query would give 95 or 9 GB, and swapping the queries 98.
    volumes.Script(4, {1 * kGiB, 10 * kGiB});
    EXPECT_EQ(Build("D:", 0, 0), "D:. 6 gb");
    EXPECT_EQ(volumes.Calls(), (std::vector<DriveNumberT>{4, 4}));
}

TEST_F(BuildReadingTextTest, FailedQueriesEnterTheArithmetic)
{
    // Both queries fail: -1 - (-1) is 0.
    EXPECT_EQ(Build("G:", 0, 1), "G:. 0 mb");
    EXPECT_EQ(Build("G:", 0, 0), "G:. 0 gb");
    // Free fails alone: -1 bytes is 0 in either unit.
    EXPECT_EQ(Build("G:", 1, 1), "G:` 0 mb");
    EXPECT_EQ(Build("G:", 1, 0), "G:` 0 gb");
    // Size answered, free failed: size + 1 byte used.
    volumes.Script(7, {-1, -1});
    // 2 GB - (-1) is 2147483649 bytes, which rounds to 2048 MB.
    volumes.Script(7, {-1, 2 * kGiB});
    EXPECT_EQ(Build("G:", 0, 1), "G:. 2048 mb");
}

TEST_F(BuildReadingTextTest, SeparatorIsAskedAtEveryCall)
{
    class Changing final : public RegionalSettings {
    public:
        // Odd calls give a comma and even ones a full stop, so a separator remembered from the
        // first reading would show 1,5 twice. The counter is mutable because this method is const.
        std::string DecimalSeparator() const override { return ++calls % 2 ? "," : "."; }
        mutable int calls = 0;
    } changing;
    volumes.Set(3, 10 * kGiB, kGiB + kGiB / 2);
    EXPECT_EQ(BuildReadingText("C:", 1, 0, volumes, changing), "C:` 1,5 gb");
    EXPECT_EQ(BuildReadingText("C:", 1, 0, volumes, changing), "C:` 1.5 gb");
}

// The marker decides the last word: a backquote means free, a full stop used. Whole numbers get
// commas between thousands, and whatever stood as the decimal separator, even <>, becomes a full
// stop. An empty reading stays empty.
TEST(ReadingInWordsTest, SaysTheDriveTheAmountTheUnitAndUsedOrFree)
{
    const std::pair<const char*, const char*> cases[] = {
        {"C:` 76944 mb", "drive C:, 76,944 megabytes free"},
        {"D:. 12,9 gb", "drive D:, 12.9 gigabytes used"},
        {"E:. 1.5 gb", "drive E:, 1.5 gigabytes used"},
        {"F:` 1<>5 gb", "drive F:, 1.5 gigabytes free"},
        {"G:` 123456789 mb", "drive G:, 123,456,789 megabytes free"},
        {"C:` 100000 gb", "drive C:, 100,000 gigabytes free"},
        {"C:. -1234 mb", "drive C:, -1,234 megabytes used"},
        {"` 0 mb", "the current folder's drive, 0 megabytes free"},
        {"C:` 999 mb", "drive C:, 999 megabytes free"},
        {"", ""},
    };
    for (const auto& [reading, words] : cases)
        EXPECT_EQ(ReadingInWords(reading), words) << reading;
}

}  // namespace
}  // namespace marlune::testing
