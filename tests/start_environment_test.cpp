/*
 * Feeds StartEnvironment a made-up environment through a lookup function and compares the
 * variables it wants set, so the process's real environment plays no part.
 */
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "qt/StartEnvironment_qt.h"

namespace marlune {
namespace {

TEST(StartEnvironmentTest, ForcesX11OnWaylandAndOwnScaling)
{
    using Env = std::map<std::string, std::string>;
    auto run = [](const Env& env) {
        Env set;
        for (const auto& [k, v] : StartEnvironment([&env](const char* name) -> const char* {
                 auto it = env.find(name);
                 // A missing name gives nullptr, while a variable set to nothing gives an empty
                 // string; the last case depends on that difference.
                 return it == env.end() ? nullptr : it->second.c_str();
             }))
            set[k] = v;
        return set;
    };
    EXPECT_EQ(run({}), (Env{{"QT_ENABLE_HIGHDPI_SCALING", "0"}}));
    EXPECT_EQ(run({{"WAYLAND_DISPLAY", "wayland-0"}}),
              (Env{{"QT_QPA_PLATFORM", "xcb"}, {"QT_ENABLE_HIGHDPI_SCALING", "0"}}));
    // The user's own choices stand.
    EXPECT_EQ(run({{"WAYLAND_DISPLAY", "wayland-0"}, {"QT_QPA_PLATFORM", "wayland"}, {"QT_SCALE_FACTOR", "2"}}), Env{});
    EXPECT_EQ(run({{"WAYLAND_DISPLAY", ""}, {"QT_ENABLE_HIGHDPI_SCALING", "1"}}), Env{});
}

}  // namespace
}  // namespace marlune
