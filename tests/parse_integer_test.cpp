/*
 * Pins down which texts ParseInteger reads as a signed 32-bit integer and which it refuses. One
 * table pairs accepted texts with their values, a second lists texts that must end in a
 * ConvertError quoting the text, and a last test catches the error as the program's Exception and
 * feeds in NUL bytes.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "settings/ParseInteger.h"

namespace marlune::testing {
namespace {

struct GoodCase {
    std::string text;
    std::int32_t value;
};

class ParseIntegerAccepts : public ::testing::TestWithParam<GoodCase> {};

TEST_P(ParseIntegerAccepts, Value) { EXPECT_EQ(ParseInteger(GetParam().text), GetParam().value) << GetParam().text; }

// Hexadecimal digits are read as a 32-bit pattern, so $80000000 gives the lowest value and
// $FFFFFFFF gives -1. The lowest value is spelled -2147483647 - 1 because 2147483648 does not fit
// an int literal.
INSTANTIATE_TEST_SUITE_P(Forms, ParseIntegerAccepts,
                         ::testing::Values(GoodCase{"0", 0}, GoodCase{"500", 500}, GoodCase{"0500", 500},
                                           GoodCase{"   500", 500}, GoodCase{"+500", 500}, GoodCase{"-500", -500},
                                           GoodCase{" -7", -7}, GoodCase{"-0", 0}, GoodCase{"2147483647", 2147483647},
                                           GoodCase{"-2147483648", -2147483647 - 1},
                                           GoodCase{"+2147483647", 2147483647}, GoodCase{"00000000000000000001", 1},
                                           GoodCase{"$1F4", 500}, GoodCase{"$1f4", 500}, GoodCase{"x1F4", 500},
                                           GoodCase{"X1F4", 500}, GoodCase{"0x1F4", 500}, GoodCase{"0X1f4", 500},
                                           GoodCase{"  $10", 16}, GoodCase{"$0", 0}, GoodCase{"$7FFFFFFF", 2147483647},
                                           GoodCase{"$80000000", -2147483647 - 1}, GoodCase{"$FFFFFFFF", -1},
                                           GoodCase{"0xFFFFFFFF", -1}));

class ParseIntegerRejects : public ::testing::TestWithParam<std::string> {};

TEST_P(ParseIntegerRejects, WithTheTextInTheMessage)
{
    try {
        ParseInteger(GetParam());
        FAIL() << "accepted '" << GetParam() << "'";
    } catch (const ConvertError& e) {
        // The text stands in the message unaltered, with its blanks, so " 500 " must appear with
        // both of them.
        EXPECT_EQ(std::string(e.what()), "'" + GetParam() + "' is not a valid integer value");
    }
}

// Blanks may lead but not follow, a sign may not precede a hexadecimal prefix, and $100000000
// needs a 33rd bit.
INSTANTIATE_TEST_SUITE_P(Forms, ParseIntegerRejects,
                         ::testing::Values("", " ", "   ", "+", "-", "$", "x", "0x", "12a", "500 ", " 500 ", "5 00",
                                           "2147483648", "-2147483649", "99999999999", "$100000000", "0x100000000",
                                           "-$10", "+$10", "-0x10", "$G", "0x1G", "1.5", "1,5", "\t500", "500\r", "--5",
                                           "+-5", "- 5", "$ 10", "\xD1", "1e3"));

TEST(ParseIntegerTest, ErrorIsAnExceptionOfTheProgram)
{
    EXPECT_THROW(ParseInteger("fast"), Exception);
    // A NUL byte is not a digit either, even though a C string would end there.
    EXPECT_THROW(ParseInteger(std::string("5\0", 2)), ConvertError);
    // The length of 3 keeps the NUL in the string. Without it the text would be "$5", which is
    // valid.
    EXPECT_THROW(ParseInteger(std::string("$5\0", 3)), ConvertError);
}

}  // namespace
}  // namespace marlune::testing
