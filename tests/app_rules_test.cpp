/*
 * Checks the rules behind the texts the program shows: its title taken from a path, the wording of
 * the error box, the text of an exception and the strings that carry the version. Two
 * parameterised suites run TextCase pairs, an input beside its expected output, through
 * ApplicationTitle and ErrorBoxText, and plain tests cover the rest. Bytes above 0x7F in the
 * tables are code page 1251.
 */
#include <string>

#include <gtest/gtest.h>

#include "app/AppRules.h"
#include "base/Exceptions.h"

namespace marlune::testing {
namespace {

struct TextCase {
    std::string in;
    std::string out;
};

class ApplicationTitleTable : public ::testing::TestWithParam<TextCase> {};

// The folder has to go before the dot is looked for, or C:\A.B\MARLUNE.EXE would be cut inside
// A.B. A drive colon ends the folder part too, as D:MARLUNE.EXE shows.
TEST_P(ApplicationTitleTable, FileNameCutAtTheFirstDotFirstLetterKept)
{
    EXPECT_EQ(ApplicationTitle(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Paths, ApplicationTitleTable,
                         ::testing::Values(TextCase{"TOOL.EXE", "Tool"}, TextCase{"meter.old.exe", "meter"},
                                           TextCase{"C:\\dir\\Marlune.exe", "Marlune"},
                                           TextCase{"/usr/local/bin/marlune", "marlune"},
                                           TextCase{"C:\\A.B\\MARLUNE.EXE", "Marlune"},
                                           TextCase{"D:MARLUNE.EXE", "Marlune"},
                                           TextCase{"\xC4\xC8\xD1\xCA.EXE", "\xC4\xE8\xF1\xEA"},  // "ДИСК" -> "Диск"
                                           TextCase{".hidden", ""}, TextCase{"", ""}));

class ErrorBoxTextTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorBoxTextTable, FullStopOnlyAfterCharactersAboveIt)
{
    EXPECT_EQ(ErrorBoxText(GetParam().in), GetParam().out);
}

// The last byte decides, compared with '.' (0x2E): '/' is 0x2F, so "a/" becomes "a/.", while '-'
// at 0x2D stays bare. The Cyrillic 0xE9 has to compare as unsigned; as a negative char it would
// get no stop.
INSTANTIATE_TEST_SUITE_P(Messages, ErrorBoxTextTable,
                         ::testing::Values(TextCase{"I/O error 32", "I/O error 32."},
                                           TextCase{"Canvas does not allow drawing", "Canvas does not allow drawing."},
                                           TextCase{"x!", "x!"}, TextCase{"", ""}, TextCase{"done.", "done."},
                                           TextCase{"(see log)", "(see log)"}, TextCase{"trailing ", "trailing "},
                                           TextCase{"a-", "a-"}, TextCase{"a/", "a/."}, TextCase{"'' is", "'' is."},
                                           TextCase{"'x' is not a valid integer value'",
                                                    "'x' is not a valid integer value'"},
                                           TextCase{"\xD1\xE1\xEE\xE9", "\xD1\xE1\xEE\xE9."}));

// The error box shows the message of what escaped, whatever its type.
TEST(AppRulesTest, ExceptionTextIsTheMessageOrUnknownError)
{
    EXPECT_EQ(ExceptionText(std::make_exception_ptr(OutOfResources("Unable to insert a line"))),
              "Unable to insert a line");
    // An int has no message to give, and a null pointer must be answered before any rethrow, which
    // is undefined for null.
    EXPECT_EQ(ExceptionText(std::make_exception_ptr(42)), "Unknown error");
    EXPECT_EQ(ExceptionText(nullptr), "Unknown error");
}

// The caption and the About message both carry the build's one version.
TEST(AppRulesTest, CaptionAndAboutCarryTheVersion)
{
    EXPECT_STREQ(kVersion, MARLUNE_VERSION);
    EXPECT_EQ(std::string(kWindowCaption), std::string("Marlune   (v") + kVersion + ")");
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    EXPECT_EQ(AboutText().rfind(std::string("Marlune  v") + kVersion + "  ", 0), 0u);
}

}  // namespace
}  // namespace marlune::testing
