#pragma once
// Stand-ins for the platform seams. Each records what the core asked of it,
// in one shared log where the order between seams matters (a tick must query
// the drive after its erase and before its draw).

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/MessageDialog.h"
#include "base/Timer.h"
#include "disk/RegionalSettings.h"
#include "disk/SpaceQuery.h"
#include "overlay/Screen.h"
#include "settings/FileSystem.h"

namespace marlune::testing {

using EventLog = std::vector<std::string>;

// A machine's volumes by drive number. A drive that is not in the table
// answers like a drive without medium: both figures -1. Scripted answers, when
// given for a drive, are used one per query before the table's figures.
class FakeVolumes final : public SpaceQuery {
public:
    explicit FakeVolumes(EventLog* log = nullptr) : log_(log) {}

    void Set(DriveNumberT drive, SpaceValue total, SpaceValue free) { table_[drive] = {free, total}; }
    void Script(DriveNumberT drive, SpaceFigures answer) { scripted_[drive].push_back(answer); }

    SpaceFigures Query(DriveNumberT drive) const override;
    std::string Place(DriveNumberT) const override { return {}; }

    // Drive numbers in the order they were queried.
    const std::vector<DriveNumberT>& Calls() const { return calls_; }
    int CallsFor(DriveNumberT drive) const;
    void ClearCalls() { calls_.clear(); }

private:
    EventLog* log_;
    std::map<DriveNumberT, SpaceFigures> table_;
    mutable std::map<DriveNumberT, std::deque<SpaceFigures>> scripted_;
    mutable std::vector<DriveNumberT> calls_;
};

struct DrawCall {
    std::int32_t x, y;
    std::string text;
    Colour textRgb, backRgb;
};

// The screen: a width that may change between ticks, system colours that may
// change between paints, texts as wide as their characters' widths, and a
// record of every hold, every width asked for and every draw.
class RecordingScreen final : public Screen {
public:
    explicit RecordingScreen(EventLog* log = nullptr) : log_(log) {}

    std::unique_ptr<ScreenSurface> Acquire() override;
    Colour SystemColourValue(SystemColourId id) const override;

    std::int32_t width = 1920;
    // Each character's width in pixels: charWidth unless charWidths says
    // otherwise.
    std::int32_t charWidth = 8;
    std::map<char, std::int32_t> charWidths;
    std::int32_t TextWidth(std::string_view text) const;
    std::map<SystemColourId, Colour> systemColours;
    // The acquisition numbers (from 1) that fail as a refused device context does.
    std::vector<int> failingAcquires;
    bool drawThrows = false;

    std::vector<DrawCall> draws;
    std::vector<std::string> measured;  // every text whose width was asked for
    int acquired = 0;
    int released = 0;
    mutable std::vector<SystemColourId> systemColourQueries;

private:
    friend class RecordingSurface;
    EventLog* log_;
};

class RecordingTimerDevice final : public TimerDevice {
public:
    void Start(std::uint32_t intervalMs) override;
    void Stop() noexcept override { events.push_back("stop"); }

    bool refuse = false;  // the system has no timer left
    std::vector<std::string> events;
};

class RecordingMessageDialog final : public MessageDialog {
public:
    void ShowMessage(const std::string& text) override
    {
        shown.push_back(text);
        if (whileOpen)
            whileOpen(text);
    }

    std::vector<std::string> shown;
    // Runs while the box is "open", to look at the world the user sees then.
    std::function<void(const std::string&)> whileOpen;
};

class FixedRegional final : public RegionalSettings {
public:
    explicit FixedRegional(std::string separator) : separator_(std::move(separator)) {}
    std::string DecimalSeparator() const override { return separator_; }

private:
    std::string separator_;
};

// Files and folders in memory, with Windows' paths and refusals: a folder may
// refuse new files (the root of C: for a standard user), a file may refuse
// writing by its access rights or carry the read-only attribute, and the
// user's own settings folder is whatever the test says.
class MemoryFileSystem final : public FileSystem {
public:
    struct File {
        std::string bytes;
        bool readOnly = false;      // the read-only attribute
        bool writeDenied = false;   // the access rights let this user read, not write
        int writes = 0;             // times it was opened for writing or replaced
        std::int64_t modified = 0;  // as the platform reports it, for left temporaries
    };

    MemoryFileSystem();

    // Folders are created with their parents.
    void AddFolder(const std::string& path);
    void AddFile(const std::string& path, const std::string& bytes);
    bool HasFile(const std::string& path) const { return files.count(path) != 0; }
    bool HasFolder(const std::string& path) const { return folders.count(path) != 0; }
    // The bytes of a file, "<none>" when there is none.
    std::string Bytes(const std::string& path) const;
    // Paths of the files whose path starts with prefix.
    std::vector<std::string> FilesStartingWith(const std::string& prefix) const;

    std::unique_ptr<RawFile> OpenRead(const std::string& path) override;
    std::unique_ptr<FileWrite> OpenInPlace(const std::string& path) override;
    std::unique_ptr<FileWrite> CreateReplacement(const std::string& target) override;
    std::vector<LeftTemporary> LeftTemporaries(const std::string& prefix) override;
    // No links in these folders.
    std::string WriteTarget(const std::string& path) override { return path; }
    void Remove(const std::string& path) noexcept override;
    void CheckMayWrite(const std::string& path) override;
    bool FileExists(const std::string& path) noexcept override { return HasFile(path); }
    std::optional<std::string> UserSettingsFolder() override
    {
        ++userFolderQueries;
        return userFolder;
    }
    void CreateFolder(const std::string& path) override;
    std::string ChildPath(const std::string& folder, const std::string& name) const override
    {
        return folder + "\\" + name;
    }

    std::map<std::string, File> files;
    std::map<std::string, bool> folders;  // path -> refuses new files (code 5)
    std::optional<std::string> userFolder;
    bool refuseNewFolders = false;  // creating a folder fails with code 5
    // Writes to the paths that start with one of these fail when their data
    // is written out, as on a full disk (a file's own name covers its
    // temporary files too).
    std::vector<std::string> fullDiskFor;
    int userFolderQueries = 0;

private:
    friend class MemoryFile;
    friend class MemoryInPlaceFile;
    friend class MemoryReplacement;
    bool DiskFullFor(const std::string& path) const;
    static std::string Parent(const std::string& path);
};

// Real files, every call passed on to the platform's file system; a test
// overrides only the call it makes fail.
class ForwardingFileSystem : public FileSystem {
public:
    std::unique_ptr<RawFile> OpenRead(const std::string& path) override { return real->OpenRead(path); }
    std::unique_ptr<FileWrite> OpenInPlace(const std::string& path) override { return real->OpenInPlace(path); }
    std::unique_ptr<FileWrite> CreateReplacement(const std::string& target) override
    {
        return real->CreateReplacement(target);
    }
    std::vector<LeftTemporary> LeftTemporaries(const std::string& prefix) override
    {
        return real->LeftTemporaries(prefix);
    }
    std::string WriteTarget(const std::string& path) override { return real->WriteTarget(path); }
    void Remove(const std::string& path) noexcept override { real->Remove(path); }
    void CheckMayWrite(const std::string& path) override { real->CheckMayWrite(path); }
    bool FileExists(const std::string& path) noexcept override { return real->FileExists(path); }
    std::optional<std::string> UserSettingsFolder() override { return real->UserSettingsFolder(); }
    void CreateFolder(const std::string& path) override { real->CreateFolder(path); }
    std::string ChildPath(const std::string& folder, const std::string& name) const override
    {
        return real->ChildPath(folder, name);
    }

    std::unique_ptr<FileSystem> real = MakePlatformFileSystem();
};

// Real files on a disk that fills while a new file is written: the real new
// file is made, and its write fails.
class FullDiskFileSystem final : public ForwardingFileSystem {
public:
    std::unique_ptr<FileWrite> CreateReplacement(const std::string& target) override;
};

inline constexpr std::int64_t kMiB = 1048576;
inline constexpr std::int64_t kGiB = 1073741824;

}  // namespace marlune::testing
