#include <gtest/gtest.h>

#include <string>

#include "base/Cp1251.h"

namespace marlune::testing {
namespace {

TEST(Cp1251, EveryByteSurvivesTheRoundTripThroughUtf16)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        if (b != 0x98)  // the one byte the code page leaves unassigned
            all.push_back(static_cast<char>(b));
    EXPECT_EQ(Utf16ToCp1251(Cp1251ToUtf16(all)), all);
    EXPECT_EQ(WideToCp1251(Cp1251ToWide(all)), all);
}

TEST(Cp1251, KnownWordsMapToTheirLetters)
{
    EXPECT_EQ(Cp1251ToUtf16("\xD1\xE2\xEE\xE1\xEE\xE4\xED\xEE"), u"Свободно");
    EXPECT_EQ(Utf16ToCp1251(u"Занято"), "\xC7\xE0\xED\xFF\xF2\xEE");
    EXPECT_EQ(Utf16ToCp1251(u"Ёё№"), "\xA8\xB8\xB9");
    EXPECT_EQ(Utf16ToCp1251(u"日本"), "??");  // no such letters in the code page
    EXPECT_EQ(Cp1251ToWide("c:\\\xCF\xE0\xEF\xEA\xE0"), L"c:\\Папка");
    // Beyond the 16-bit range where wchar_t reaches it: no wrap onto a letter.
    EXPECT_EQ(WideToCp1251(std::wstring(1, static_cast<wchar_t>(sizeof(wchar_t) > 2 ? 0x10041 : 0xD800))), "?");
}

// A typed key: its byte, or nothing where the code page has no such
// character; a typed "?" is a character like any other.
TEST(Cp1251, OneCharacterOrNothing)
{
    EXPECT_EQ(Utf16CharToCp1251(u'x'), 'x');
    EXPECT_EQ(Utf16CharToCp1251(u'?'), '?');
    EXPECT_EQ(Utf16CharToCp1251(u'Я'), '\xDF');
    EXPECT_EQ(Utf16CharToCp1251(u'日'), std::nullopt);
    EXPECT_EQ(Utf16CharToCp1251(Cp1251ToUtf16("\x98").front()), std::nullopt);
}

TEST(Cp1251, CaseFoldingCoversLatinAndCyrillic)
{
    EXPECT_EQ(LowerCp1251("Marlune.EXE"), "marlune.exe");
    EXPECT_EQ(LowerCp1251("\xD1\xC2\xCE\xC1\xCE\xC4\xCD\xCE"), "\xF1\xE2\xEE\xE1\xEE\xE4\xED\xEE");  // СВОБОДНО
    EXPECT_EQ(LowerCp1251("\xA8\xAA\xAF\xB2\xA1"), "\xB8\xBA\xBF\xB3\xA2");                          // Ё Є Ї І Ў
    EXPECT_EQ(LowerCp1251("1:`. \xB9"), "1:`. \xB9");  // digits, marks and № stay
    EXPECT_TRUE(StartsWithIgnoringCase("\xD1\xE2\xEE\xE1\xEE\xE4\xED\xEE", "\xF1\xC2"));
    EXPECT_FALSE(StartsWithIgnoringCase("Mb", "Mbx"));
}

}  // namespace
}  // namespace marlune::testing
