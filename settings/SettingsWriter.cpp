#include "settings/SettingsWriter.h"

#include "base/Exceptions.h"

namespace marlune {
namespace {

// The refusals that mean the folder itself takes no new file: no right to
// create one, or no room (no free inode) for one.
bool TakesNoNewFile(int code) { return code == 5 || code == kDiskFull; }

WriteFailure Failure(std::exception_ptr error, bool whileClosing)
{
    bool byRights = false;
    try {
        std::rethrow_exception(error);
    } catch (const ReadOnlyFileError&) {
        // The user's own "keep these": never a reason to look elsewhere.
    } catch (const InOutError& e) {
        byRights = e.ErrorCode() == 5;
    } catch (...) {
    }
    return {std::move(error), whileClosing, byRights};
}

}  // namespace

std::string SettingsText(const SettingsLines& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

std::optional<WriteFailure> WriteSettingsFile(FileSystem& fs, const std::string& path, const SettingsLines& lines)
{
    std::unique_ptr<FileWrite> file;
    try {
        // Moving a new file into place would pass over whatever protects the
        // old one, so the old one must first agree to be written.
        fs.CheckMayWrite(path);
        // A link stays a link: what changes is the file it points to.
        const std::string target = fs.WriteTarget(path);
        try {
            file = fs.CreateReplacement(target);
        } catch (const InOutError& e) {
            // Where nothing can be created, there is nothing to put in place
            // either: a missing file stays missing, with the refusal's code.
            if (!TakesNoNewFile(e.ErrorCode()) || !fs.FileExists(target))
                throw;
            file = fs.OpenInPlace(target);
        }
    } catch (...) {
        return Failure(std::current_exception(), false);
    }
    try {
        file->Write(SettingsText(lines));
        return std::nullopt;
    } catch (...) {
        return Failure(std::current_exception(), true);
    }
}

}  // namespace marlune
