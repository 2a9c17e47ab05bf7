// Shared set-up of the end-to-end tests: every test starts from no settings
// file and a clean top right corner of the screen, and ends the program it
// started (Marlune's destructor) so that the next one starts afresh.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Harness.h"

namespace e2e {

using namespace std::chrono_literals;

inline std::string Narrow(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) {
    if (c < 128) {
      s += static_cast<char>(c);
    } else {
      char buf[12];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      s += buf;
    }
  }
  return s;
}

class E2E : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveSettings();
    WipeOverlayArea();
  }
  void TearDown() override {
    // With E2E_SHOTS set, a failed test leaves the screen as it found it.
    if (HasFailure()) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      std::string name = std::string("failed-") + info->test_suite_name() + "." + info->name();
      for (char& ch : name)
        if (ch == '/') ch = '-';
      Snapshot(name.c_str());
      if (ShotsWanted()) std::printf("visible windows at the failure:\n%s", DescribeWindows().c_str());
    }
    running_.reset();
    RemoveSettings();
  }

  // Starts the program and waits for both of its windows.
  Marlune& Start(const LaunchOptions& options = {}) {
    running_.reset();
    running_ = std::make_unique<Marlune>(options);
    EXPECT_TRUE(running_->started()) << "Marlune.exe could not be started from " << Narrow(ProgramPath());
    EXPECT_TRUE(running_->WaitForWindows()) << "no MarluneApp and MarluneForm windows appeared";
    return *running_;
  }
  // Ends the program started last; its reading stays on the screen.
  void Stop() { running_.reset(); }

  static void WriteSettings(const std::vector<Bytes>& lines) { WriteBytes(kSettingsPath, SettingsText(lines)); }
  static Bytes Settings() { return ReadBytes(kSettingsPath).value_or("<no file>"); }
  // The settings file still holds these bytes and was not written since.
  static bool Unchanged(const Bytes& bytes, const std::optional<FILETIME>& time) {
    const auto now = LastWriteTime(kSettingsPath);
    return ReadBytes(kSettingsPath) == bytes && now && time && CompareFileTime(&*now, &*time) == 0;
  }

  static std::vector<Bytes> With(std::vector<Bytes> lines, int lineNumber, const Bytes& text) {
    lines[static_cast<size_t>(lineNumber - 1)] = text;
    return lines;
  }

  // The overlay shows a box of `background` at its top-left corner with
  // glyphs of `text` in it.
  static bool OverlayShows(COLORREF background, COLORREF text) {
    const int x = OverlayX();
    const int h = OverlayFont().cellHeight;
    return Pixel(x, kOverlayY) == background && CountPixels(text, x, kOverlayY, x + 87, kOverlayY + h) >= 15;
  }
  static bool WaitForOverlay(COLORREF background, COLORREF text, std::chrono::milliseconds timeout = 5s) {
    return WaitUntil([&] { return OverlayShows(background, text); }, timeout);
  }
  static std::string DescribeOverlay(COLORREF text) {
    const int x = OverlayX();
    const int h = OverlayFont().cellHeight;
    return "overlay corner " + ColourName(Pixel(x, kOverlayY)) + ", " +
           std::to_string(CountPixels(text, x, kOverlayY, x + 87, kOverlayY + h)) + " pixels of " + ColourName(text) +
           " in the box";
  }

  std::unique_ptr<Marlune> running_;
};

// How a further start of the program ended.
struct Ending {
  bool ended = false;
  DWORD code = STILL_ACTIVE;
  ULONGLONG ms = 0;
  bool madeWindows = false;
};

// Another start from another copy of the program, waited for.
inline Ending StartAgain() {
  const ULONGLONG t0 = GetTickCount64();
  Marlune again;
  Ending e;
  if (!again.started()) return e;
  e.ended = again.WaitForExit(5s);
  e.ms = GetTickCount64() - t0;
  if (e.ended) GetExitCodeProcess(again.process(), &e.code);
  e.madeWindows = !TopLevelWindows(again.pid(), false).empty();
  return e;
}

// The RAM disk the run gave the tests (E:), with the figures it was made
// with; absent when the run could not mount one.
struct FixedDrive {
  std::string drive;  // "E:"
  long long freeMb = 0, usedMb = 0;
  std::string Reading(bool used) const {
    return drive + (used ? ". " : "` ") + std::to_string(used ? usedMb : freeMb) + " mb";
  }
};
inline std::optional<FixedDrive> TheFixedDrive() {
  auto env = [](const char* name) {
    char buf[64] = {};
    return GetEnvironmentVariableA(name, buf, sizeof buf) ? std::string(buf) : std::string();
  };
  FixedDrive d{env("E2E_FIXED_DRIVE"), 0, 0};
  if (d.drive.empty()) return std::nullopt;
  d.freeMb = std::atoll(env("E2E_FIXED_FREE_MB").c_str());
  d.usedMb = std::atoll(env("E2E_FIXED_USED_MB").c_str());
  return d;
}
inline const char kNoFixedDrive[] = "this run has no RAM disk of its own (mounting needs root)";

// The readings a tick can show for a drive whose figure moves while other
// programs write (the prefix's C: on the host's disk): the present figure
// and a few neighbours.
inline std::vector<std::string> ReadingsNow(const char* drive, bool used) {
  ULARGE_INTEGER avail{}, total{}, free{};
  std::string root = std::string(drive) + "\\";
  GetDiskFreeSpaceExA(root.c_str(), &avail, &total, &free);
  const long long quantity = used ? static_cast<long long>(total.QuadPart - avail.QuadPart)
                                  : static_cast<long long>(avail.QuadPart);
  const long long mb = (quantity + (1LL << 19)) >> 20;
  std::vector<std::string> out;
  for (long long n = mb - 3; n <= mb + 3; ++n)
    out.push_back(std::string(drive) + (used ? ". " : "` ") + std::to_string(n) + " mb");
  return out;
}

// Waits until the screen shows exactly one of the readings as the overlay
// paints it; `readings` is asked again at every look.
inline bool WaitForReading(const std::function<std::vector<std::string>()>& readings, COLORREF text,
                           COLORREF background, std::chrono::milliseconds timeout = 5s) {
  return WaitUntil(
      [&] {
        for (const std::string& r : readings())
          if (OverlayMismatch(r, text, background) == 0) return true;
        return false;
      },
      timeout);
}
inline bool WaitForReading(const std::string& reading, COLORREF text, COLORREF background,
                           std::chrono::milliseconds timeout = 5s) {
  return WaitForReading([&] { return std::vector<std::string>{reading}; }, text, background, timeout);
}

// For a failure message: what was expected, where, and how far off the screen is.
inline std::string MismatchNote(const std::string& reading, COLORREF text, COLORREF background) {
  return "the screen does not show \"" + reading + "\" in " + ColourName(text) + " on " + ColourName(background) +
         " at (" + std::to_string(ReadingX(reading)) + ", " + std::to_string(kOverlayY) +
         "); mismatching pixels: " + std::to_string(OverlayMismatch(reading, text, background));
}

}  // namespace e2e
