#pragma once
// What one tick does, from the values it reads off the lists: erase the last
// reading, then paint the new one. The tick on the window's thread (Windows,
// straight from the lists) and the tick on a thread of its own (Linux, from a
// published copy of the lists) share these rules; the painter that remembers
// the last reading's length and width belongs to whoever ticks.

#include <cstdint>
#include <string>

#include "base/ComboList.h"
#include "disk/RegionalSettings.h"
#include "disk/SpaceQuery.h"
#include "overlay/Painter.h"

namespace marlune {

// Everything a tick reads off the lists.
struct TickInputs {
    std::string driveText;  // the drive list's selected entry, Windows-1251
    std::int32_t usedOrFreeIndex = -1;
    std::int32_t unitIndex = -1;
    std::int32_t backgroundIndex = -1;
    std::int32_t textColourIndex = -1;
};

TickInputs ReadTickInputs(const ComboList& drive, const ComboList& unit, const ComboList& usedOrFree,
                          const ComboList& background, const ComboList& textColour);

// One whole tick: the erase, then the reading, on one background colour.
void RunTick(const TickInputs& inputs, ReadingPainter& painter, const SpaceQuery& drives,
             const RegionalSettings& regional);

}  // namespace marlune
