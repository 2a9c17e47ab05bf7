/*
 * Answers drive, screen, timer and file requests from tables a test fills, and records what was
 * asked. A surface writes its measurements, draws and release back into the screen that made it,
 * so the record outlives the surface. File handles likewise keep a reference to their file system
 * and a path, and look the file up at each read or write. A replacement starts as an empty entry
 * beside the target, copies its bytes into the target when written, and erases its own entry when
 * destroyed. Screens and file systems must therefore outlive whatever they hand out.
 */
#include "tests/support/Fakes.h"

#include <algorithm>

#include "base/Exceptions.h"

namespace marlune::testing {

// Scripted answers are used up first, then the table's figures repeat. After one Script and one
// Set for drive 3, the first query gives the scripted figures and each later one the table's.
SpaceFigures FakeVolumes::Query(DriveNumberT drive) const
{
    calls_.push_back(drive);
    if (log_)
        log_->push_back("query " + std::to_string(drive));
    // A used-up queue stays in the map, so it must be checked for being empty before front().
    if (auto s = scripted_.find(drive); s != scripted_.end() && !s->second.empty()) {
        const SpaceFigures answer = s->second.front();
        s->second.pop_front();
        return answer;
    }
    if (auto v = table_.find(drive); v != table_.end())
        return v->second;
    return {};
}

int FakeVolumes::CallsFor(DriveNumberT drive) const
{
    int n = 0;
    // The comparison adds 1 or 0: recorded calls 3, 4, 3 give 2 for drive 3. ClearCalls starts the
    // count afresh.
    for (auto d : calls_)
        n += d == drive;
    return n;
}

// Holding the surface stands for holding the screen; its destruction is the release. It is a
// friend of RecordingScreen because it writes to the private log_.
class RecordingSurface final : public ScreenSurface {
public:
    explicit RecordingSurface(RecordingScreen& screen) : screen_(screen) {}
    ~RecordingSurface() override
    {
        ++screen_.released;
        if (screen_.log_)
            screen_.log_->push_back("release");
    }

    std::int32_t ScreenWidth() const override { return screen_.width; }

    std::int32_t TextWidth(std::string_view text) const override
    {
        // screen_ is a reference, so this const method can still add to the screen's record.
        screen_.measured.emplace_back(text);
        if (screen_.log_)
            screen_.log_->push_back("measure " + std::string(text));
        return screen_.TextWidth(text);
    }

    void PaintText(std::int32_t x, std::int32_t y, std::string_view text, Colour textRgb, Colour backRgb) override
    {
        // Thrown before anything is recorded, so a refused draw leaves neither a draws entry nor a
        // log line.
        if (screen_.drawThrows)
            throw InvalidOperation(kCanvasNoDrawing);
        screen_.draws.push_back({x, y, std::string(text), textRgb, backRgb});
        if (screen_.log_)
            screen_.log_->push_back("draw " + std::string(text));
    }

private:
    RecordingScreen& screen_;
};

std::unique_ptr<ScreenSurface> RecordingScreen::Acquire()
{
    // Refused attempts count too. With failingAcquires {2}, the first call succeeds, the second is
    // refused and the third succeeds as attempt 3.
    const int attempt = acquired + 1;
    for (int failing : failingAcquires) {
        if (failing == attempt) {
            ++acquired;  // counted as an attempt, though nothing was taken
            // No surface exists to count this release, so it is counted here and acquired still
            // equals released once every surface is gone.
            ++released;
            if (log_)
                log_->push_back("acquire refused");
            throw InvalidOperation(kCanvasNoDrawing);
        }
    }
    ++acquired;
    if (log_)
        log_->push_back("acquire");
    return std::make_unique<RecordingSurface>(*this);
}

std::int32_t RecordingScreen::TextWidth(std::string_view text) const
{
    std::int32_t sum = 0;
    // Widths are summed per byte. With charWidth 8 and 'i' set to 3, "Mib" is 8 + 3 + 8 = 19.
    for (char c : text) {
        const auto w = charWidths.find(c);
        sum += w != charWidths.end() ? w->second : charWidth;
    }
    return sum;
}

Colour RecordingScreen::SystemColourValue(SystemColourId id) const
{
    systemColourQueries.push_back(id);
    if (auto c = systemColours.find(id); c != systemColours.end())
        return c->second;
    return 0x00ABCDEFu;  // any value a test did not set
}

void RecordingTimerDevice::Start(std::uint32_t intervalMs)
{
    // A refused start throws before it is recorded, so events lists only the starts that
    // succeeded.
    if (refuse)
        throw OutOfResources(kNotEnoughTimers);
    events.push_back("start " + std::to_string(intervalMs));
}

// Each handle has its own position, so several can read one file independently. Removing the file
// while a handle is open makes the next Read throw from at().
class MemoryFile final : public RawFile {
public:
    MemoryFile(MemoryFileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}

    std::size_t Read(char* buffer, std::size_t size) override
    {
        const std::string& bytes = fs_.files.at(path_).bytes;
        // The inner min keeps the subtraction from wrapping below zero if the file became shorter
        // than pos_. With 10 bytes, pos_ 8 and size 4, n is 2, and the next read gives 0.
        const std::size_t n = std::min(size, bytes.size() - std::min(pos_, bytes.size()));
        std::copy_n(bytes.data() + pos_, n, buffer);
        pos_ += n;
        return n;
    }

    void Close() override {}

private:
    MemoryFileSystem& fs_;
    std::string path_;
    std::size_t pos_ = 0;
};

class MemoryInPlaceFile final : public FileWrite {
public:
    MemoryInPlaceFile(MemoryFileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}

    void Write(const std::string& bytes) override
    {
        // Checked before the bytes are touched, so a full disk leaves the old contents and the
        // write count as they were.
        if (fs_.DiskFullFor(path_))
            throw InOutError(kDiskFull);
        auto& file = fs_.files.at(path_);
        file.bytes = bytes;
        ++file.writes;
    }

private:
    MemoryFileSystem& fs_;
    std::string path_;
};

// The new file lies beside the target until it is renamed over it.
class MemoryReplacement final : public FileWrite {
public:
    MemoryReplacement(MemoryFileSystem& fs, std::string path, std::string target)
        : fs_(fs), path_(std::move(path)), target_(std::move(target))
    {
    }
    // Runs whether or not Write succeeded, so no temporary outlives its handle. The target is a
    // separate entry and stays.
    ~MemoryReplacement() override { fs_.files.erase(path_); }

    void Write(const std::string& bytes) override
    {
        // Tested against the temporary's path, not the target's, because that is where the data
        // would go first.
        if (fs_.DiskFullFor(path_))
            throw InOutError(kDiskFull);
        if (fs_.HasFolder(target_))
            throw InOutError(5);
        // Only readOnly stops a replacement. writeDenied is not consulted, so a file that
        // OpenInPlace refuses can still be replaced through its folder.
        if (auto old = fs_.files.find(target_); old != fs_.files.end()) {
            if (old->second.readOnly)
                throw InOutError(5);
            // The old file's attributes and rights stay.
            old->second.bytes = bytes;
            ++old->second.writes;
        } else {
            fs_.files[target_] = {bytes, false, false, 1, 0};
        }
    }

private:
    MemoryFileSystem& fs_;
    std::string path_, target_;
};

// Paths are compared byte for byte, so this root is found as "c:" but not as "C:".
MemoryFileSystem::MemoryFileSystem() { AddFolder("c:"); }

bool MemoryFileSystem::DiskFullFor(const std::string& path) const
{
    return std::any_of(fullDiskFor.begin(), fullDiskFor.end(),
                       [&](const std::string& start) { return path.compare(0, start.size(), start) == 0; });
}

std::vector<std::string> MemoryFileSystem::FilesStartingWith(const std::string& prefix) const
{
    std::vector<std::string> found;
    // The map is ordered, so paths come out sorted. They are copies, and the caller may remove
    // files while walking them.
    for (const auto& [path, file] : files)
        if (path.compare(0, prefix.size(), prefix) == 0)
            found.push_back(path);
    return found;
}

std::string MemoryFileSystem::Parent(const std::string& path)
{
    // "c:\a\b" gives "c:\a"; "c:" has no backslash and gives an empty string, which ends the
    // recursion in AddFolder.
    const auto cut = path.find_last_of('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

void MemoryFileSystem::AddFolder(const std::string& path)
{
    const std::string parent = Parent(path);
    if (!parent.empty() && !HasFolder(parent))
        AddFolder(parent);
    // emplace leaves a known folder alone, so adding it again does not reset its refusal flag.
    folders.emplace(path, false);
}

void MemoryFileSystem::AddFile(const std::string& path, const std::string& bytes)
{
    AddFolder(Parent(path));
    // An existing file keeps its flags and write count; only its bytes change.
    files[path].bytes = bytes;
}

std::string MemoryFileSystem::Bytes(const std::string& path) const
{
    const auto f = files.find(path);
    return f == files.end() ? "<none>" : f->second.bytes;
}

std::unique_ptr<RawFile> MemoryFileSystem::OpenRead(const std::string& path)
{
    if (HasFolder(path))
        throw InOutError(5);
    // Code 2 when the folder exists but the file does not, 3 when the folder is missing as well.
    if (!HasFile(path))
        throw InOutError(HasFolder(Parent(path)) ? 2 : 3);
    return std::make_unique<MemoryFile>(*this, path);
}

std::unique_ptr<FileWrite> MemoryFileSystem::OpenInPlace(const std::string& path)
{
    if (HasFolder(path))
        throw InOutError(5);
    const auto f = files.find(path);
    if (f == files.end())
        throw InOutError(HasFolder(Parent(path)) ? 2 : 3);
    // Both kinds of refusal give a plain 5 here; CheckMayWrite tells them apart.
    if (f->second.readOnly || f->second.writeDenied)
        throw InOutError(5);
    return std::make_unique<MemoryInPlaceFile>(*this, path);
}

std::unique_ptr<FileWrite> MemoryFileSystem::CreateReplacement(const std::string& target)
{
    const auto parent = folders.find(Parent(target));
    if (parent == folders.end())
        throw InOutError(3);
    if (parent->second)
        throw InOutError(5);
    // Takes the first free number: if 1 and 2 are in use, the new temporary ends in 3.
    for (int n = 1;; ++n) {
        std::string path = TemporaryPrefixFor(target) + std::to_string(n);
        if (HasFile(path) || HasFolder(path))
            continue;
        // Creates the empty entry, which reserves the name and makes the temporary visible to
        // LeftTemporaries before anything is written.
        files[path];
        return std::make_unique<MemoryReplacement>(*this, std::move(path), target);
    }
}

std::vector<LeftTemporary> MemoryFileSystem::LeftTemporaries(const std::string& prefix)
{
    std::vector<LeftTemporary> left;
    for (const auto& path : FilesStartingWith(prefix))
        left.push_back({path, files.at(path).modified, std::make_unique<MemoryFile>(*this, path)});
    return left;
}

void MemoryFileSystem::Remove(const std::string& path) noexcept { files.erase(path); }

void MemoryFileSystem::CheckMayWrite(const std::string& path)
{
    if (HasFolder(path))
        throw InOutError(5);
    const auto f = files.find(path);
    // A missing file passes, and its folder is not examined; CreateReplacement is where a missing
    // or refusing folder shows.
    if (f == files.end())
        return;
    // Tested first, so a file with both flags set reports ReadOnlyFileError rather than code 5.
    if (f->second.readOnly)
        throw ReadOnlyFileError();
    if (f->second.writeDenied)
        throw InOutError(5);
}

void MemoryFileSystem::CreateFolder(const std::string& path)
{
    // Comes before the refusal, so asking for a folder that exists succeeds even with
    // refuseNewFolders set.
    if (HasFolder(path))
        return;
    if (HasFile(path))
        throw InOutError(183);
    if (refuseNewFolders)
        throw InOutError(5);
    AddFolder(path);
}

namespace {
// Owns the real replacement without ever writing to it, so that destroying this object also runs
// the real one's cleanup.
class FailingWrite final : public FileWrite {
public:
    explicit FailingWrite(std::unique_ptr<FileWrite> real) : real_(std::move(real)) {}
    void Write(const std::string&) override { throw InOutError(kDiskFull); }

private:
    std::unique_ptr<FileWrite> real_;
};
}  // namespace

std::unique_ptr<FileWrite> FullDiskFileSystem::CreateReplacement(const std::string& target)
{
    // If the real file system cannot create the replacement, its own error gets through instead of
    // the full disk.
    return std::make_unique<FailingWrite>(real->CreateReplacement(target));
}

}  // namespace marlune::testing
