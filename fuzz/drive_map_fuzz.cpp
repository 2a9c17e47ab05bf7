// Arbitrary bytes as the drives file, which users edit by hand. The parse
// never throws (an exception would end the run as a crash); it maps only
// paths that appear in the text and that a line can hold; what it maps,
// written back, reads as the same mapping; the `--drives` listing of it is
// well formed. The same bytes cut at NUL into seven paths also make a mapping
// of their own to write: paths a line cannot hold are left out of the file,
// all others read back unchanged, so no path can smuggle in another letter.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "disk/DriveMap.h"
#include "fuzz/DriveChecks.h"

namespace {

using namespace marlune;
using namespace marlune::fuzzing;

void FuzzParse(std::string_view text)
{
    const DriveMounts mounts = ParseDriveMap(text);
    for (const std::string& path : mounts) {
        if (path.empty())
            continue;
        Check(LineCanHold(path), "a mapped path is one a line of the file cannot hold");
        Check(text.find(path) != std::string_view::npos, "a mapped path is not in the text");
    }
    CheckReadsBack(mounts);
    CheckListing(mounts);
}

void FuzzFormat(std::string_view bytes)
{
    DriveMounts mounts;
    std::size_t at = 0;
    for (std::string& path : mounts) {
        if (at > bytes.size())
            break;
        const std::size_t end = std::min(bytes.find('\0', at), bytes.size());
        path.assign(bytes.substr(at, end - at));
        at = end + 1;
    }
    const DriveMounts back = ParseDriveMap(FormatDriveMap(mounts));
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        if (LineCanHold(mounts[i]))
            Check(back[i] == mounts[i], "a path a line can hold did not read back");
        else
            Check(back[i].empty(), "a path a line cannot hold was written");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    FuzzParse(bytes);
    FuzzFormat(bytes);
    return 0;
}
