#pragma once
// The two files one running copy holds, in a temporary folder of their own.

#include <chrono>
#include <string>

#include "tests/support/TempDir.h"

namespace marlune::testing {

struct InstancePaths {
    TempDir dir;
    std::string lock = dir / "x.lock";
    std::string socket = dir / "x.socket";
};

// Long enough for an answer from a copy that is there, short enough for a test.
inline std::chrono::steady_clock::time_point Soon()
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
}

}  // namespace marlune::testing
