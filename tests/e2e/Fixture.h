// Shared set-up of the end-to-end tests: every test starts from no settings
// file and a clean top right corner of the screen, and ends the program it
// started (Marlune's destructor) so that the next one starts afresh.
#pragma once

#include <gtest/gtest.h>

#include <memory>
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
           std::to_string(CountPixels(text, x, kOverlayY, x + 87, kOverlayY + h)) + " pixels of " +
           ColourName(text) + " in the box";
  }

  std::unique_ptr<Marlune> running_;
};

// The readings a tick can show for drive C: now: the figure moves while
// other programs write, so a few neighbours of the present one count too.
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

// Waits until the screen shows exactly one of `readings` as the overlay paints it.
inline bool WaitForReading(const std::vector<std::string>& readings, COLORREF text, COLORREF background,
                           std::chrono::milliseconds timeout = 5s) {
  return WaitUntil(
      [&] {
        for (const std::string& r : readings)
          if (OverlayMismatch(r, text, background) == 0) return true;
        return false;
      },
      timeout);
}

}  // namespace e2e
