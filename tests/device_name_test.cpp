/*
 * Runs a table of paths through NamesAWindowsDevice, setting names that Windows opens as devices
 * against ordinary files that resemble them.
 */
#include <gtest/gtest.h>

#include "settings/DeviceName.h"

namespace marlune::testing {
namespace {

TEST(DeviceName, DevicesInAnyFolderWithAnyExtensionAndFilesBesideThem)
{
    struct Case {
        const char* path;
        bool device;
    };
    const Case cases[] = {
        {"NUL", true},
        {"c:\\con", true},
        {"c:\\Temp\\nul.txt", true},
        {"C:/folder/Aux.log", true},
        {"c:\\prn  ", true},
        {"c:\\COM1", true},
        {"lpt9.txt", true},
        {"c:\\CONOUT$", true},
        {"\\\\.\\pipe\\settings", true},
        {"//./COM12", true},
        {"c:\\Marlune.log", false},
        {"c:\\Marlune.log.new.AbCd1234", false},
        {"c:\\COM0", false},
        {"c:\\COM10", false},
        {"c:\\console.log", false},
        {"c:\\nul\\Marlune.log", false},  // a folder of that name holds files like any other
        {"\\\\?\\c:\\Marlune.log", false},
        {"c:\\Users\\\xCF\xE5\xF2\xF0\\AppData\\Roaming\\Marlune\\Marlune.log", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NamesAWindowsDevice(c.path), c.device) << '"' << c.path << '"';
}

}  // namespace
}  // namespace marlune::testing
