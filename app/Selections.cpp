#include "app/Selections.h"

#include "overlay/Palette.h"

namespace marlune {

ListSetup DiskListSetup() { return {{"C:"}, "C:"}; }
ListSetup SizeListSetup() { return {{"Gb", "Mb"}, "Mb"}; }
ListSetup StyleListSetup() { return {{kUsedWord, kFreeWord}, kFreeWord}; }

ListSetup ColourListSetup(const char* initialText)
{
    ListSetup setup;
    for (const auto& entry : Palette)
        setup.entries.emplace_back(entry.label);
    setup.initialText = initialText;
    return setup;
}

ListSetup FonListSetup() { return ColourListSetup("BG"); }
ListSetup ColorListSetup() { return ColourListSetup("Lime"); }
ListSetup TimeListSetup() { return {{"1000", "750", "500", "250", "100"}, "500"}; }

ListSetup SetupOf(ListId id)
{
    switch (id) {
    case ListId::Disk1: return DiskListSetup();
    case ListId::Size1: return SizeListSetup();
    case ListId::Style1: return StyleListSetup();
    case ListId::Fon1: return FonListSetup();
    case ListId::Color1: return ColorListSetup();
    case ListId::Time1: return TimeListSetup();
    case ListId::None: break;
    }
    return {};
}

}  // namespace marlune
