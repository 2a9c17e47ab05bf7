#include <clocale>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The process locale stays "C" whatever the environment says; the tests
    // that need another locale set it themselves and put it back.
    std::setlocale(LC_ALL, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
