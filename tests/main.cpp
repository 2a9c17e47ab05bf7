#include <clocale>

#include <gtest/gtest.h>

// glibc keeps the search path it builds from LOCPATH for good (the locale test
// compiles a locale into a temporary folder when none is installed); that is
// the C library's, not ours, so the leak checker is told to pass over it.
extern "C" const char* __lsan_default_suppressions() { return "leak:argz_add_sep\n"; }

int main(int argc, char** argv)
{
    // The process locale stays "C" whatever the environment says; the tests
    // that need another locale set it themselves and put it back.
    std::setlocale(LC_ALL, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
