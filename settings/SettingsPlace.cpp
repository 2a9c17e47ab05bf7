#include "settings/SettingsPlace.h"

#include "base/Exceptions.h"

namespace marlune {
namespace {

struct Attempt {
    WriteFailure failure;
    bool refusedByRights = false;  // access denied by the folder or the file's rights
};

std::optional<Attempt> TryWrite(TextFile& file, const std::string& path, const SettingsLines& lines)
{
    bool closing = false;
    try {
        file.RewriteReplacing(path);
        for (const auto& slot : lines)
            file.WriteLine(slot);
        closing = true;
        file.Close();
        return std::nullopt;
    } catch (const ReadOnlyFileError&) {
        file.Discard();
        return Attempt{{std::current_exception(), closing}, false};
    } catch (const InOutError& e) {
        file.Discard();
        return Attempt{{std::current_exception(), closing}, e.ErrorCode() == 5};
    } catch (...) {
        file.Discard();
        return Attempt{{std::current_exception(), closing}, false};
    }
}

}  // namespace

SettingsPlaces FindSettingsPlaces(FileSystem& fs, const std::string& sharedPath)
{
    SettingsPlaces places{sharedPath, std::nullopt, std::nullopt, sharedPath};
    if (const auto folder = fs.UserSettingsFolder(); folder && !folder->empty()) {
        places.ownFolder = fs.ChildPath(*folder, kUserSettingsFolderName);
        places.own = fs.ChildPath(*places.ownFolder, kUserSettingsFileName);
        if (*places.own == sharedPath) {
            places.ownFolder.reset();
            places.own.reset();
        } else if (fs.FileExists(*places.own)) {
            places.inUse = *places.own;
        }
    }
    return places;
}

std::optional<WriteFailure> WriteSettingsLines(TextFile& file, FileSystem& fs, const SettingsPlaces& places,
                                               const SettingsLines& lines)
{
    auto first = TryWrite(file, places.inUse, lines);
    if (!first)
        return std::nullopt;
    if (!first->refusedByRights || places.inUse != places.shared || !places.own)
        return first->failure;
    try {
        fs.CreateFolder(*places.ownFolder);
    } catch (...) {
        return first->failure;
    }
    if (TryWrite(file, *places.own, lines))
        return first->failure;
    return std::nullopt;
}

}  // namespace marlune
