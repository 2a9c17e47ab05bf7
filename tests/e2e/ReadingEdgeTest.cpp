// A reading too wide for the room after (width − 87, 7) ends at the screen's
// right edge, whole, at any resolution; the next tick's erase covers it where
// it lay. Runs in every pass, at 96 dpi and at the other resolutions.
#include "Fixture.h"

namespace e2e {
namespace {

const COLORREF kNavy = RGB(0, 0, 128), kYellow = RGB(255, 255, 0);

struct WideDrive {
  std::string drive;  // "G:"
  std::string freeMb;
};
std::optional<WideDrive> TheWideDrive() {
  char drive[8] = {}, free[24] = {};
  if (!GetEnvironmentVariableA("E2E_WIDE_DRIVE", drive, sizeof drive) || !*drive) return std::nullopt;
  GetEnvironmentVariableA("E2E_WIDE_FREE_MB", free, sizeof free);
  return WideDrive{drive, free};
}

// What one tick leaves from eraseX to the screen's edge, painted by this
// process the way the program paints (the box of zeros, then the reading) at
// ReferenceY() and compared with the overlay; 0 when they are the same.
int TickMismatch(int eraseX, int zeros, const std::string& reading) {
  PaintReading(std::string(static_cast<size_t>(zeros), '0'), kNavy, kNavy, eraseX, ReferenceY());
  PaintReading(reading, kYellow, kNavy, ReadingX(reading), ReferenceY());
  return MismatchWithReference(eraseX, ScreenWidth() - eraseX);
}

TEST_F(E2E, WideReadingEndsAtTheRightEdgeAndIsErasedThereAtAnyDpi) {
  const auto wide = TheWideDrive();
  if (!wide) GTEST_SKIP() << kNoFixedDrive;
  const std::string reading = wide->drive + "` " + wide->freeMb + " mb";
  const int w = ScreenWidth();
  const int extent = TextExtent(reading);
  ASSERT_GT(extent, 87) << "\"" << reading << "\" fits after the overlay position: nothing to check";
  const int x = w - extent;
  ASSERT_EQ(ReadingX(reading), x);
  ASSERT_GE(x, 0);
  // Every tick but the first paints the zeros of the last reading first:
  // from where it started, or further left when they are wider, to the edge.
  const int zeros = static_cast<int>(reading.size());
  const int eraseX = w - std::max(TextExtent(std::string(reading.size(), '0')), extent);
  ASSERT_NE(GetSysColor(COLOR_BACKGROUND), kNavy) << "the desktop must not look like the box";

  WriteSettings(With(With(With(With(DefaultLines(), 1, wide->drive), 4, "Navy"), 5, "Yellow"), 6, "100"));
  Marlune& m = Start();
  ASSERT_TRUE(m.running());
  // Whole, from its first column to the edge, pixel for pixel.
  EXPECT_TRUE(WaitForReading(reading, kYellow, kNavy)) << MismatchNote(reading, kYellow, kNavy);
  EXPECT_TRUE(WaitUntil([&] { return TickMismatch(eraseX, zeros, reading) == 0; }, 2s))
      << "the erase box and the reading from " << eraseX << " on: " << TickMismatch(eraseX, zeros, reading)
      << " pixels differ";
  EXPECT_NE(Pixel(eraseX - 1, kOverlayY), kNavy) << "the box starts left of " << eraseX;
  Snapshot("overlay-wide");

  // Used space of the empty RAM disk: a short reading, painted over the
  // zeros that cover the wide one.
  ASSERT_TRUE(m.RestoreFromTaskbar());
  FocusEdit(m.control(UsedOrFreeList));
  KeyTap(VK_UP);
  const std::string shorter = wide->drive + ". 0 mb";
  EXPECT_TRUE(WaitForReading(shorter, kYellow, kNavy)) << MismatchNote(shorter, kYellow, kNavy);
  Snapshot("overlay-wide-erased");
  // Nothing of the wide reading is left: the box of its zeros, as far left as
  // they went, with the short reading on it.
  EXPECT_TRUE(WaitUntil([&] { return TickMismatch(eraseX, zeros, shorter) == 0; }, 2s))
      << "the erase box of the wide reading and the short one from " << eraseX
      << " on: " << TickMismatch(eraseX, zeros, shorter) << " pixels differ";
  EXPECT_NE(Pixel(eraseX - 1, kOverlayY), kNavy) << "the erase went further left than " << eraseX;
}

}  // namespace
}  // namespace e2e
