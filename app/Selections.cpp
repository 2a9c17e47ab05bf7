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

}  // namespace marlune
