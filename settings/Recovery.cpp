#include "settings/Recovery.h"

#include <algorithm>

namespace marlune {

// Far above six lines of any list's words; a larger file is no save of ours.
constexpr std::size_t kMaxSettingsBytes = 1u << 20;

bool IsWholeSettingsText(std::string_view bytes)
{
    if (!bytes.ends_with("\r\n"))
        return false;
    int ends = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            if (i == 0 || bytes[i - 1] != '\r')
                return false;
            ++ends;
        }
    }
    return ends == 6;
}

bool RecoverSettingsFile(FileSystem& fs, const std::string& path)
{
    bool putBack = false;
    try {
        const std::string target = fs.WriteTarget(path);
        auto left = fs.LeftTemporaries(LeftTemporaryPrefixFor(target));
        // Ours alone: the old fixed name, or the prefix with a suffix of its
        // own; never another file that happens to start the same way.
        const std::string legacy = LeftTemporaryPrefixFor(target), prefix = TemporaryPrefixFor(target);
        std::erase_if(left, [&](const LeftTemporary& t) { return t.path != legacy && t.path.rfind(prefix, 0) != 0; });
        std::stable_sort(left.begin(), left.end(),
                         [](const LeftTemporary& a, const LeftTemporary& b) { return a.modified > b.modified; });
        // Each is held meanwhile, so that no save can take it.
        for (auto t = left.begin(); t != left.end() && !putBack && !fs.FileExists(target); ++t) {
            try {
                const std::string bytes = ReadSmallFile(*t->file, kMaxSettingsBytes);
                if (bytes.size() < kMaxSettingsBytes && IsWholeSettingsText(bytes)) {
                    WriteWholeFile(fs, target, bytes);
                    putBack = true;
                }
            } catch (const InOutError&) {
                // The next one may still do.
            }
        }
        for (const auto& t : left)
            fs.Remove(t.path);
    } catch (...) {
        // Whatever is left stays; the load goes on as if nothing had been found.
    }
    return putBack;
}

}  // namespace marlune
