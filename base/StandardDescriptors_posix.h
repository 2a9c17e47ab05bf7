#pragma once
// A process started with stdin, stdout or stderr closed would get those
// numbers for the first files it opens, and whatever is later written to
// "stderr" (by us, the toolkit or a library) would land in them.

namespace marlune {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. First
// thing at a start, before anything else opens a file.
void OpenMissingStandardDescriptors() noexcept;

// With fewer free at the start the toolkit aborts halfway through it. The
// program holds about a dozen at any time; a save and a box take a few more.
constexpr int kDescriptorsToStart = 32;
// How many more descriptors this process may open, counted up to that.
int SpareDescriptors() noexcept;

}  // namespace marlune
