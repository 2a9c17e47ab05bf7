// The native build has the portable core and its POSIX seams, but no window
// of its own yet: say so plainly instead of pretending to run.
#include <cstdio>

#include "settings/FileSystem.h"

int main()
{
    std::printf("Marlune 1.1: the desktop indicator runs on Windows (Marlune.exe, also under Wine).\n"
                "This native build holds the portable core; its own window is still to come.\n"
                "Settings file on this system: %s\n",
                marlune::PlatformSettingsPath().c_str());
    return 0;
}
