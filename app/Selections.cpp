/*
 * Gives the entries and first edit text of each list, looked up by id through SetupOf. Each call
 * builds a new ListSetup, so a caller may change what it gets.
 */
#include "app/Selections.h"

#include "overlay/Palette.h"

namespace marlune {

ListSetup DriveListSetup() { return {{"C:"}, "C:"}; }
ListSetup UnitListSetup() { return {{"Gb", "Mb"}, "Mb"}; }
ListSetup UsedOrFreeListSetup() { return {{kUsedWord, kFreeWord}, kFreeWord}; }

// The entries follow the palette's order; initialText is not checked against them.
ListSetup ColourListSetup(const char* initialText)
{
    ListSetup setup;
    for (const auto& entry : Palette)
        setup.entries.emplace_back(entry.label);
    setup.initialText = initialText;
    return setup;
}

ListSetup BackgroundListSetup() { return ColourListSetup("BG"); }
ListSetup TextColourListSetup() { return ColourListSetup("Lime"); }
ListSetup IntervalListSetup() { return {{"1000", "750", "500", "250", "100"}, "500"}; }

ListSetup SetupOf(ListId id)
{
    switch (id) {
    case ListId::Drive: return DriveListSetup();
    case ListId::Unit: return UnitListSetup();
    case ListId::UsedOrFree: return UsedOrFreeListSetup();
    case ListId::Background: return BackgroundListSetup();
    case ListId::TextColour: return TextColourListSetup();
    case ListId::Interval: return IntervalListSetup();
    // None has no list and falls out of the switch to an empty setup.
    case ListId::None: break;
    }
    return {};
}

}  // namespace marlune
