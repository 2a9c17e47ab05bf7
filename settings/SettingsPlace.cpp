/*
 * Picks the file a load or save uses and writes the lines there, with at most one second try.
 * FindSettingsPlaces gathers facts and ChooseSettingsPlaces decides from them without touching the
 * disk. WriteSettingsLines asks PlaceAfterRefusal whether the user's own file may take over.
 */
#include "settings/SettingsPlace.h"

namespace marlune {

SettingsPlaces ChooseSettingsPlaces(const PlaceFacts& facts)
{
    SettingsPlaces places{facts.shared, facts.ownFolder, facts.own, facts.shared};
    // Were both places the same path, a refused write would be tried again on the very file that
    // refused it.
    if (places.own && *places.own == facts.shared) {
        places.ownFolder.reset();
        places.own.reset();
    }
    if (places.own && facts.ownFileExists)
        places.inUse = *places.own;
    return places;
}

std::optional<std::string> PlaceAfterRefusal(const SettingsPlaces& places, const WriteFailure& failure)
{
    if (!failure.refusedByRights || places.inUse != places.shared || !places.own)
        return std::nullopt;
    return places.own;
}

SettingsPlaces FindSettingsPlaces(FileSystem& fs, const std::string& sharedPath)
{
    PlaceFacts facts{sharedPath, std::nullopt, std::nullopt, false};
    if (const auto folder = fs.UserSettingsFolder(); folder && !folder->empty()) {
        facts.ownFolder = fs.ChildPath(*folder, kUserSettingsFolderName);
        facts.own = fs.ChildPath(*facts.ownFolder, kUserSettingsFileName);
        facts.ownFileExists = *facts.own != sharedPath && fs.FileExists(*facts.own);
    }
    return ChooseSettingsPlaces(facts);
}

std::optional<WriteFailure> WriteSettingsLines(FileSystem& fs, const SettingsPlaces& places, const SettingsLines& lines)
{
    auto first = WriteSettingsFile(fs, places.inUse, lines);
    if (!first)
        return std::nullopt;
    const auto next = PlaceAfterRefusal(places, *first);
    if (!next)
        return first;
    try {
        // FindSettingsPlaces sets ownFolder along with own, so a next place implies a folder.
        fs.CreateFolder(*places.ownFolder);
    } catch (...) {
        return first;
    }
    // A value here is a failure; the first one is given back, as it concerns the file in use.
    if (WriteSettingsFile(fs, *next, lines))
        return first;
    return std::nullopt;
}

}  // namespace marlune
