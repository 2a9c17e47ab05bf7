// On a screen of another resolution the window grows with the text height of
// its font: the client area and every control keep their designed
// proportions. Runs in the pass with a changed screen resolution.
#include "Fixture.h"

namespace e2e {
namespace {

int ScreenDpi() {
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi;
}

TEST_F(E2E, DpiScalesTheWindowAndItsControlsTogether) {
  const int dpi = ScreenDpi();
  if (dpi == 96) GTEST_SKIP() << "needs a screen other than 96 dpi (run.sh with E2E_DPI=120)";
  WriteSettings(DefaultLines());
  Marlune& m = Start();
  ASSERT_TRUE(m.RestoreFromTaskbar());

  RECT client{};
  GetClientRect(m.form(), &client);
  const double k = client.right / 210.0;
  EXPECT_GT(k, 1.05) << "the window did not grow at " << dpi << " dpi";
  EXPECT_NEAR(k, dpi / 96.0, 0.25);
  EXPECT_NEAR(client.bottom, 126 * k, 1.0);

  const struct {
    int id, left, top, width;
  } designed[] = {{DriveList, 16, 16, 41},      {UnitList, 64, 16, 41},      {UsedOrFreeList, 112, 16, 81},
                  {BackgroundList, 16, 65, 65}, {IntervalList, 144, 65, 49}, {TextColourList, 16, 81, 65},
                  {AboutButton, 0, 108, 209}};
  for (const auto& d : designed) {
    SCOPED_TRACE("control " + std::to_string(d.id));
    RECT r = WindowRect(m.control(d.id));
    MapWindowPoints(nullptr, m.form(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_NEAR(r.left, d.left * k, 1.5);
    EXPECT_NEAR(r.top, d.top * k, 1.5);
    EXPECT_NEAR(r.right - r.left, d.width * k, 1.5);
  }
}

}  // namespace
}  // namespace e2e
