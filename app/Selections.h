#pragma once
// The fixed entries and initial texts of the six lists. Texts are
// Windows-1251 bytes.

#include <string>
#include <vector>

#include "app/WindowDescription.h"

namespace marlune {

inline constexpr const char* kUsedWord = "\xC7\xE0\xED\xFF\xF2\xEE";          // "Занято"
inline constexpr const char* kFreeWord = "\xD1\xE2\xEE\xE1\xEE\xE4\xED\xEE";  // "Свободно"

struct ListSetup {
    std::vector<std::string> entries;
    std::string initialText;
};

ListSetup DriveListSetup();   // "C:" only; the other drives come from the scan
ListSetup UnitListSetup();
ListSetup UsedOrFreeListSetup();
ListSetup ColourListSetup(const char* initialText);  // the palette's 17 labels
ListSetup BackgroundListSetup();
ListSetup TextColourListSetup();
ListSetup IntervalListSetup();

// The setup of the list the description names; none for ListId::None.
ListSetup SetupOf(ListId id);

}  // namespace marlune
