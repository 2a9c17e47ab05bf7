// The reading painted onto the screen at (width − 87, 7), read back pixel by
// pixel and compared with the same text rendered here in the overlay's font.
#include "Fixture.h"

namespace e2e {
namespace {

struct OverlayCase {
  const char* name;
  Bytes backgroundWord;  // line 4
  Bytes textWord;        // line 5
  bool used;             // line 3 "Занято" instead of "Свободно"
  COLORREF background;   // CLR_INVALID: the desktop's colour
  COLORREF text;
};

void PrintTo(const OverlayCase& c, std::ostream* os) { *os << c.name; }

class OverlayColours : public E2E, public ::testing::WithParamInterface<OverlayCase> {};

TEST_P(OverlayColours, PaintsTheReadingInTheChosenColours) {
  const OverlayCase& c = GetParam();
  auto lines = With(With(DefaultLines(), 4, c.backgroundWord), 5, c.textWord);
  if (c.used) lines[2] = kUsed1251;
  WriteSettings(lines);
  const COLORREF background = c.background == CLR_INVALID ? GetSysColor(COLOR_BACKGROUND) : c.background;
  Marlune& m = Start();
  ASSERT_TRUE(m.running());
  EXPECT_TRUE(WaitForOverlay(background, c.text)) << DescribeOverlay(c.text);
  Snapshot((std::string("overlay-") + c.name).c_str());
  EXPECT_TRUE(WaitForReading(ReadingsNow("C:", c.used), c.text, background))
      << "the screen does not show " << ReadingsNow("C:", c.used)[3] << " (or a neighbour) in Arial Black "
      << -OverlayFont().cellHeight << " at (" << OverlayX() << ", 7); mismatching pixels: "
      << OverlayMismatch(ReadingsNow("C:", c.used)[3], c.text, background);
  // Nothing keeps the reading on the screen: wiped, it comes back at a later tick.
  WipeOverlayArea();
  EXPECT_TRUE(WaitForOverlay(background, c.text)) << "no later tick repainted the reading";
}

INSTANTIATE_TEST_SUITE_P(
    Colours, OverlayColours,
    ::testing::Values(OverlayCase{"DesktopAndLime", "background", "Lime", false, CLR_INVALID, RGB(0, 255, 0)},
                      OverlayCase{"NavyAndYellow", "Navy", "Yellow", false, RGB(0, 0, 128), RGB(255, 255, 0)},
                      OverlayCase{"WhiteAndBlack", "White", "Black", false, RGB(255, 255, 255), RGB(0, 0, 0)},
                      OverlayCase{"MaroonAndAquaUsed", "Maroon", "Aqua", true, RGB(128, 0, 0), RGB(0, 255, 255)},
                      OverlayCase{"TealAndFuchsia", "Teal", "Fuchsia", false, RGB(0, 128, 128), RGB(255, 0, 255)}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines the load does not recognise leave their lists without a selection:
// the box is then white, the text takes the system's window-text colour, and
// with no drive selected the reading names no drive.
TEST_F(E2E, UnrecognisedLinesPaintWindowTextOnWhite) {
  WriteSettings({"c:", "Mb", kFree1251, "BG", "lime", "300"});
  Marlune& m = Start();
  ASSERT_TRUE(m.running());
  for (int id : {Disk1, Fon1, Color1, Time1}) {
    SCOPED_TRACE("control " + std::to_string(id));
    EXPECT_EQ(CurSel(m.control(id)), -1);
  }
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  EXPECT_TRUE(WaitForOverlay(RGB(255, 255, 255), text)) << DescribeOverlay(text);
  std::vector<std::string> readings;
  for (const std::string& r : ReadingsNow("C:", false)) readings.push_back(r.substr(2));
  EXPECT_TRUE(WaitForReading(readings, text, RGB(255, 255, 255)))
      << "expected the drive-less reading " << readings[3];
}

// A drive picked in the file is the one that is read.
TEST_F(E2E, ReadsTheDriveOfLineOne) {
  if (!((GetLogicalDrives() >> ('E' - 'A')) & 1)) GTEST_SKIP() << "no drive E: in this prefix";
  WriteSettings(With(DefaultLines(), 1, "E:"));
  Marlune& m = Start();
  ASSERT_TRUE(m.running());
  EXPECT_TRUE(WaitUntil([&] { return Narrow(ItemText(m.control(Disk1), CurSel(m.control(Disk1)))) == "E:"; }, 2s));
  EXPECT_TRUE(WaitForReading(ReadingsNow("E:", false), RGB(0, 255, 0), GetSysColor(COLOR_BACKGROUND)))
      << "expected " << ReadingsNow("E:", false)[3];
}

}  // namespace
}  // namespace e2e
