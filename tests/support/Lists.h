#pragma once
// The six lists as the window creates them, and the fixture that puts them
// together with a real settings file in a temporary directory.

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "app/ListModel.h"
#include "base/Timer.h"
#include "app/WindowDescription.h"
#include "overlay/Painter.h"
#include "settings/FileSystem_posix.h"
#include "settings/SettingsFile.h"
#include "tests/support/Fakes.h"
#include "tests/support/TempDir.h"

namespace marlune::testing {

struct WindowLists {
    explicit WindowLists(std::size_t diskCapacity = 32767)
        : drive(Row(ListId::Drive), diskCapacity),
          unit(Row(ListId::Unit)),
          usedOrFree(Row(ListId::UsedOrFree)),
          background(Row(ListId::Background)),
          textColour(Row(ListId::TextColour)),
          interval(Row(ListId::Interval))
    {
    }

    PerList<ComboList*> All() { return {{&drive, &unit, &usedOrFree, &background, &textColour, &interval}}; }
    ComboList& List(ListId id) { return *All()[id]; }

    ListModel drive, unit, usedOrFree, background, textColour, interval;
};

// The 41 bytes of the default file.
inline const std::string kDefaultFileBytes =
    "C:\r\nMb\r\n\xD1\xE2\xEE\xE1\xEE\xE4\xED\xEE\r\nbackground\r\nLime\r\n500\r\n";

inline const std::string kUsed = kUsedWord;
inline const std::string kFree = kFreeWord;

// A settings file in a fresh directory, the lists and the timer of a window
// that has just been created (timer at 10000 ms), and a machine whose drives
// the test chooses before it scans them.
class SettingsTest : public ::testing::Test {
protected:
    SettingsTest() : timer(device, kDescriptionInterval), path(dir / "Marlune.log") {}

    // Appends the present drives to the drive list, as the start does before the load.
    void Scan();
    void Load() { LoadSettings(File(), Targets()); }
    void Save(int line, const std::optional<std::string>& text) { SaveSettingsLine(File(), line, text, messages); }

    SettingsFile File() { return {files, path}; }
    SettingsTargets Targets() { return {lists.All(), timer}; }

    // Only the settings file itself: no temporary left beside it.
    void ExpectOnlySettingsFile() const;
    void ExpectDirectoryEmpty() const;

    TempDir dir;
    WindowLists lists;
    FakeVolumes volumes;
    RecordingTimerDevice device;
    Timer timer;
    RecordingMessageDialog messages;
    PosixFileSystem files;
    std::string path;
};

}  // namespace marlune::testing
