#pragma once
// The names in a folder, one at a time.

#include <dirent.h>

#include <string>

#include "base/UniqueResource.h"

namespace marlune {

namespace detail {
inline void CloseFolder(DIR* dir) noexcept { ::closedir(dir); }
}  // namespace detail

// One open folder listing, closed exactly once.
using FolderListing = UniqueResource<DIR*, &detail::CloseFolder>;

// Calls visit(name) for every name in folder but "." and "..". The folder is
// closed however visit ends, an exception included. Whether it could be opened.
template <typename Visit>
bool ForEachEntry(const std::string& folder, Visit&& visit)
{
    const FolderListing dir(::opendir(folder.c_str()));
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            visit(name);
    }
    return true;
}

}  // namespace marlune
