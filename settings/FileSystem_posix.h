#pragma once

#include "settings/FileSystem.h"

namespace marlune {

// Files on a POSIX system. Windows' sharing rules are kept with advisory
// locks: readers take a shared lock, writers an exclusive one, and a replace
// is refused while anyone holds the target, as Windows refuses it. Only
// regular files are ever opened: a pipe or a device in the settings file's
// place is refused without waiting for it. Nothing is read, made or replaced
// in a folder that another account could change, on the path or on a link's
// way (base/FolderTrust_posix.h): that is code 5, as a file without access.
class PosixFileSystem final : public FileSystem {
public:
    std::unique_ptr<RawFile> OpenRead(const std::string& path) override;
    std::unique_ptr<FileWrite> OpenInPlace(const std::string& path) override;
    std::unique_ptr<FileWrite> CreateReplacement(const std::string& target) override;
    std::vector<LeftTemporary> LeftTemporaries(const std::string& prefix) override;
    std::string WriteTarget(const std::string& path) override;
    void Remove(const std::string& path) noexcept override;
    void CheckMayWrite(const std::string& path) override;
    bool FileExists(const std::string& path) noexcept override;
    // No folder of the user's own: the settings path already is one.
    std::optional<std::string> UserSettingsFolder() override { return std::nullopt; }
    void CreateFolder(const std::string& path) override;
    std::string ChildPath(const std::string& folder, const std::string& name) const override;
};

// errno to the codes the messages know: 2 not found, 3 bad name, 4 too many
// files, 5 access denied, 32 sharing violation, 101 disk full; others as is.
int PosixErrorCode(int err) noexcept;

// What PosixFileSystem throws: the code the messages know, and for a line on
// the command line the system's own words.
class PosixFileError final : public InOutError {
public:
    // err: errno, or 0 for anything but a regular file in the file's place.
    explicit PosixFileError(int err) : InOutError(err != 0 ? PosixErrorCode(err) : 5), err_(err) {}
    const char* Reason() const noexcept;

private:
    int err_;
};

}  // namespace marlune
