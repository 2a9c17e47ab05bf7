#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disk/ReadingText.h"
#include "disk/RegionalSettings.h"
#include "tests/support/Fakes.h"
#include "tests/support/TempDir.h"

namespace marlune::testing {
namespace {

// Puts the locale variables back as they were after each test.
class RegionalSettingsTest : public ::testing::Test {
protected:
    static constexpr std::array<const char*, 4> kVariables = {"LC_ALL", "LC_NUMERIC", "LANG", "LOCPATH"};

    RegionalSettingsTest()
    {
        for (const char* var : kVariables) {
            const char* v = std::getenv(var);
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
            ::unsetenv(var);
        }
    }
    ~RegionalSettingsTest() override
    {
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            if (saved_[i])
                ::setenv(kVariables[i], saved_[i]->c_str(), 1);
            else
                ::unsetenv(kVariables[i]);
        }
        std::setlocale(LC_ALL, "C");
    }

    std::string Separator() const { return MakePlatformRegionalSettings()->DecimalSeparator(); }

    // A locale whose decimal separator is a comma: an installed one, or one
    // compiled into the test's own folder where the sources are at hand.
    std::optional<std::string> CommaLocale();

private:
    std::vector<std::optional<std::string>> saved_;
    std::unique_ptr<TempDir> compiled_;
};

std::optional<std::string> RegionalSettingsTest::CommaLocale()
{
    if (FILE* p = ::popen("locale -a 2>/dev/null", "r")) {
        std::vector<std::string> names;
        char line[256];
        while (std::fgets(line, sizeof line, p)) {
            std::string name(line);
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
                name.pop_back();
            names.push_back(name);
        }
        ::pclose(p);
        for (const auto& name : names) {
            for (const char* prefix : {"de_DE", "ru_RU", "fr_FR"}) {
                if (name.rfind(prefix, 0) == 0)
                    return name;
            }
        }
    }
    compiled_ = std::make_unique<TempDir>();
    const std::string command = "localedef -i de_DE -f UTF-8 '" + compiled_->path() + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !Exists(compiled_->path() + "/de_DE.UTF-8"))
        return std::nullopt;
    ::setenv("LOCPATH", compiled_->path().c_str(), 1);
    return std::string("de_DE.UTF-8");
}

TEST_F(RegionalSettingsTest, NoLocaleVariablesGiveTheFullStop) { EXPECT_EQ(Separator(), "."); }

TEST_F(RegionalSettingsTest, CLocaleAndUnknownLocalesGiveTheFullStop)
{
    ::setenv("LC_ALL", "C", 1);
    EXPECT_EQ(Separator(), ".");
    ::setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
    EXPECT_EQ(Separator(), ".");
}

TEST_F(RegionalSettingsTest, CommaLocaleFromTheEnvironment)
{
    const auto comma = CommaLocale();
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    ::setenv("LANG", comma->c_str(), 1);
    EXPECT_EQ(Separator(), ",");
    // LC_NUMERIC comes before LANG, LC_ALL before both.
    ::setenv("LC_NUMERIC", "C", 1);
    EXPECT_EQ(Separator(), ".");
    ::setenv("LC_ALL", comma->c_str(), 1);
    EXPECT_EQ(Separator(), ",");
    // Asked anew each time: a change while running shows at once.
    const auto regional = MakePlatformRegionalSettings();
    ::setenv("LC_ALL", "C", 1);
    EXPECT_EQ(regional->DecimalSeparator(), ".");
    ::setenv("LC_ALL", comma->c_str(), 1);
    EXPECT_EQ(regional->DecimalSeparator(), ",");
    EXPECT_EQ(regional->DecimalSeparator(), ",");
    // The same value in a variable of lower rank: LC_NUMERIC's "C" wins now.
    ::unsetenv("LC_ALL");
    EXPECT_EQ(regional->DecimalSeparator(), ".");
    ::setenv("LC_NUMERIC", comma->c_str(), 1);
    EXPECT_EQ(regional->DecimalSeparator(), ",");
    // A locale compiled for the test exists only where LOCPATH points.
    if (const char* where = std::getenv("LOCPATH")) {
        const std::string saved = where;
        ::unsetenv("LOCPATH");
        EXPECT_EQ(regional->DecimalSeparator(), ".");
        ::setenv("LOCPATH", saved.c_str(), 1);
        EXPECT_EQ(regional->DecimalSeparator(), ",");
    }

    FakeVolumes volumes;
    volumes.Set(3, 10 * kGiB, kGiB + kGiB / 2);
    EXPECT_EQ(BuildReadingText("C:", 1, 0, volumes, *regional), "C:` 1,5 gb");
}

TEST_F(RegionalSettingsTest, ProcessLocaleNeverChangesTheNumbers)
{
    const auto comma = CommaLocale();
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    if (std::setlocale(LC_ALL, comma->c_str()) == nullptr)
        GTEST_SKIP() << "cannot switch the process to " << *comma;
    EXPECT_EQ(FormatGigabytes(kGiB + kGiB / 2, "."), "1.5");
    EXPECT_EQ(FormatGigabytes(13 * kGiB - 1, ","), "12,9");
    EXPECT_EQ(FormatMegabytes(1234567 * kMiB), "1234567");
}

// ---- separators beyond ASCII reach the reading in Windows-1251 ----

// Locales compiled into a folder of the test's own, so that no machine's set
// of installed locales decides the outcome: glibc's Pashto one, whose
// separator is U+066B, and one whose separator is the middle dot U+00B7
// (0xB7 in Windows-1251), in UTF-8 and in Windows-1251 itself.
class ForeignSeparators : public RegionalSettingsTest {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new TempDir();
        WriteBytes(*folder_ / "middot",
                   "LC_CTYPE\ncopy \"ru_RU\"\nEND LC_CTYPE\n"
                   "LC_NUMERIC\ndecimal_point \"<U00B7>\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n");
        // -c: a locale of two categories is enough for the separator.
        for (const char* command :
             {"localedef -i ps_AF -f UTF-8 '@/ps_AF.UTF-8'", "localedef -c -i '@/middot' -f UTF-8 '@/middot.UTF-8'",
              "localedef -c -i '@/middot' -f CP1251 '@/middot.CP1251'"}) {
            std::string line = command;
            for (auto at = line.find('@'); at != std::string::npos; at = line.find('@'))
                line.replace(at, 1, folder_->path());
            std::system((line + " >/dev/null 2>&1").c_str());
        }
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }

    // The separator under LC_ALL=name, from the test's own locales.
    std::string SeparatorOf(const std::string& name)
    {
        EXPECT_TRUE(IsDirectory(*folder_ / name))
            << "localedef could not compile " << name << " (are the locales package's sources installed?)";
        ::setenv("LOCPATH", folder_->path().c_str(), 1);
        ::setenv("LC_ALL", name.c_str(), 1);
        return Separator();
    }

    static TempDir* folder_;
};

TempDir* ForeignSeparators::folder_ = nullptr;

TEST_F(ForeignSeparators, ConvertedToTheReadingsCodePage)
{
    // Windows-1251 has no Arabic decimal separator: it shows as '?', as there.
    EXPECT_EQ(SeparatorOf("ps_AF.UTF-8"), "?");
    EXPECT_EQ(SeparatorOf("middot.UTF-8"), "\xB7");
    EXPECT_EQ(SeparatorOf("middot.CP1251"), "\xB7");

    FakeVolumes volumes;
    volumes.Set(3, 10 * kGiB, kGiB + kGiB / 2);
    ::setenv("LC_ALL", "ps_AF.UTF-8", 1);
    EXPECT_EQ(BuildReadingText("C:", 1, 0, volumes, *MakePlatformRegionalSettings()), "C:` 1?5 gb");
}

}  // namespace
}  // namespace marlune::testing
