#pragma once
// Where the running copy's lock and socket live: $XDG_RUNTIME_DIR/marlune,
// or, where the session gives no usable runtime folder, a folder of this
// user's own under /tmp. Never beside the settings, never in the current
// folder: those may be shared, synchronised or another account's.

#include <sys/types.h>

#include <optional>
#include <string>

namespace marlune {

struct RuntimeFolder {
    std::optional<std::string> path;  // none: no folder could be trusted
    std::string note;                 // one line for stderr, empty when all is as it should be
};

// xdgRuntimeDir: the variable's value or null. tmp: where the fall-back
// folder "marlune-<uid>" goes ("/tmp", a test's folder).
RuntimeFolder FindRuntimeFolder(const char* xdgRuntimeDir, uid_t uid, const std::string& tmp);

}  // namespace marlune
