// The reading painted onto the screen at (width − 87, 7), or ending at the
// right edge when it is wider, read back pixel by pixel and compared with the
// expected reading painted on the screen the same way, in the overlay's font.
#include "Fixture.h"

namespace e2e {
namespace {

// The comparison itself, with no program running: this process paints a
// reading at the overlay position, right or wrong on purpose, and the check
// must take only the right one.
struct PaintedCase {
  const char* name;
  std::string text;
  COLORREF textColour;
  COLORREF background;
  int dx, dy;  // off the overlay position
  bool matches;
};

void PrintTo(const PaintedCase& c, std::ostream* os) { *os << c.name; }

class OverlayCheck : public E2E, public ::testing::WithParamInterface<PaintedCase> {};

const std::string kExpected = "E:` 41 mb";
const COLORREF kText = RGB(255, 255, 0), kBackground = RGB(0, 0, 128);

TEST_P(OverlayCheck, TakesOnlyTheRightTextInTheRightColoursAtTheRightPlace) {
  const PaintedCase& c = GetParam();
  const int x = ReadingX(kExpected) + c.dx, y = kOverlayY + c.dy;
  // The desktop can still be repainting what the fixture wiped and take the
  // painted reading away again: a look counts only when the painted reading
  // is on the screen both before and after it.
  int mismatch = -1;
  const bool looked = WaitUntil(
      [&] {
        PaintReading(c.text, c.textColour, c.background, x, y);
        if (MismatchAt(x, y, c.text, c.textColour, c.background) != 0) return false;
        const int m = OverlayMismatch(kExpected, kText, kBackground);
        if (MismatchAt(x, y, c.text, c.textColour, c.background) != 0) return false;
        mismatch = m;
        return !c.matches || m == 0;
      },
      3s);
  ASSERT_GE(mismatch, 0) << "the painted reading never stayed on the screen";
  if (c.matches)
    EXPECT_TRUE(looked) << "the same reading painted the same way does not compare equal: " << mismatch
                        << " pixels differ";
  else
    EXPECT_GT(mismatch, 0) << "the check took \"" << c.text << "\" in " << ColourName(c.textColour) << " on "
                           << ColourName(c.background) << " at (" << c.dx << ", " << c.dy
                           << ") off the overlay for the expected reading";
}

INSTANTIATE_TEST_SUITE_P(
    Painted, OverlayCheck,
    ::testing::Values(PaintedCase{"TheReadingItself", kExpected, kText, kBackground, 0, 0, true},
                      PaintedCase{"AnotherFigure", "E:` 47 mb", kText, kBackground, 0, 0, false},
                      PaintedCase{"AnotherMarker", "E:. 41 mb", kText, kBackground, 0, 0, false},
                      PaintedCase{"AnotherTextColour", kExpected, RGB(255, 255, 254), kBackground, 0, 0, false},
                      PaintedCase{"AnotherBackground", kExpected, kText, RGB(0, 0, 127), 0, 0, false},
                      PaintedCase{"OnePixelRight", kExpected, kText, kBackground, 1, 0, false},
                      PaintedCase{"OnePixelDown", kExpected, kText, kBackground, 0, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The prefix has no "Arial Black"; the face that stands in must be as heavy,
// or the screenshots would not look like the product. The weight is the
// face's own (its OS/2 table): Wine reports 400 in the text metrics of a
// family whose only face is its heavy one.
TEST_F(E2E, OverlayFontIsAHeavyFace) {
  OverlayFont of;
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, of.font.get());
  unsigned char os2[6] = {};
  const DWORD got = GetFontData(screen, 0x322F534F /* "OS/2" */, 0, os2, sizeof os2);
  std::string name = "?";
  if (const UINT size = GetOutlineTextMetricsA(screen, 0, nullptr)) {
    std::vector<char> buf(size);
    auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(buf.data());
    if (GetOutlineTextMetricsA(screen, size, otm)) name = buf.data() + reinterpret_cast<UINT_PTR>(otm->otmpFaceName);
  }
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  ASSERT_EQ(got, sizeof os2) << "no OS/2 table in " << name;
  const int weight = os2[4] << 8 | os2[5];
  EXPECT_GE(weight, FW_EXTRABOLD) << "\"Arial Black\" comes out as " << name << ", weight " << weight;
}

struct OverlayCase {
  const char* name;
  Bytes backgroundWord;  // line 4
  Bytes textWord;        // line 5
  bool used;             // line 3 "Занято" instead of "Свободно"
  COLORREF background;   // CLR_INVALID: the desktop's colour
  COLORREF text;
  bool systemDrive;  // the default file's C:, whose figure moves; else the run's own E:
};

void PrintTo(const OverlayCase& c, std::ostream* os) { *os << c.name; }

class OverlayColours : public E2E, public ::testing::WithParamInterface<OverlayCase> {};

TEST_P(OverlayColours, PaintsTheReadingInTheChosenColours) {
  const OverlayCase& c = GetParam();
  const auto fixed = TheFixedDrive();
  if (!c.systemDrive && !fixed) GTEST_SKIP() << kNoFixedDrive;
  auto lines = With(With(DefaultLines(), 4, c.backgroundWord), 5, c.textWord);
  if (c.used) lines[2] = kUsed1251;
  if (!c.systemDrive) lines[0] = fixed->drive;
  WriteSettings(lines);
  const COLORREF background = c.background == CLR_INVALID ? GetSysColor(COLOR_BACKGROUND) : c.background;
  Marlune& m = Start();
  ASSERT_TRUE(m.running());
  EXPECT_TRUE(WaitForOverlay(background, c.text)) << DescribeOverlay(c.text);
  Snapshot((std::string("overlay-") + c.name).c_str());
  if (c.systemDrive) {
    EXPECT_TRUE(WaitForReading([&] { return ReadingsNow("C:", c.used); }, c.text, background))
        << MismatchNote(ReadingsNow("C:", c.used)[3], c.text, background) << " (nor a neighbour)";
  } else {
    EXPECT_TRUE(WaitForReading(fixed->Reading(c.used), c.text, background))
        << MismatchNote(fixed->Reading(c.used), c.text, background);
  }
  // Nothing keeps the reading on the screen: wiped, it comes back at a later tick.
  WipeOverlayArea();
  EXPECT_TRUE(WaitForOverlay(background, c.text)) << "no later tick repainted the reading";
}

INSTANTIATE_TEST_SUITE_P(
    Colours, OverlayColours,
    ::testing::Values(OverlayCase{"DesktopAndLime", "background", "Lime", false, CLR_INVALID, RGB(0, 255, 0), true},
                      OverlayCase{"NavyAndYellow", "Navy", "Yellow", false, RGB(0, 0, 128), RGB(255, 255, 0), false},
                      OverlayCase{"WhiteAndBlack", "White", "Black", false, RGB(255, 255, 255), RGB(0, 0, 0), false},
                      OverlayCase{"MaroonAndAquaUsed", "Maroon", "Aqua", true, RGB(128, 0, 0), RGB(0, 255, 255), false},
                      OverlayCase{"TealAndFuchsia", "Teal", "Fuchsia", false, RGB(0, 128, 128), RGB(255, 0, 255),
                                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines the load does not recognise leave their lists without a selection:
// the box is then white, the text takes the system's window-text colour, and
// with no drive selected the reading names no drive and is that of the drive
// of the current folder.
TEST_F(E2E, UnrecognisedLinesPaintWindowTextOnWhite) {
  const auto fixed = TheFixedDrive();
  if (!fixed) GTEST_SKIP() << kNoFixedDrive;
  WriteSettings({"c:", "Mb", kFree1251, "BG", "lime", "300"});
  LaunchOptions options;
  options.workDir = std::wstring(fixed->drive.begin(), fixed->drive.end()) + L"\\";
  Marlune& m = Start(options);
  ASSERT_TRUE(m.running());
  for (int id : {DriveList, BackgroundList, TextColourList, IntervalList}) {
    SCOPED_TRACE("control " + std::to_string(id));
    EXPECT_EQ(CurSel(m.control(id)), -1);
  }
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  EXPECT_TRUE(WaitForOverlay(RGB(255, 255, 255), text)) << DescribeOverlay(text);
  const std::string reading = fixed->Reading(false).substr(2);
  EXPECT_TRUE(WaitForReading(reading, text, RGB(255, 255, 255)))
      << "expected the drive-less reading of the current folder's drive: "
      << MismatchNote(reading, text, RGB(255, 255, 255));
}

// A drive picked in the file is the one that is read.
TEST_F(E2E, ReadsTheDriveOfLineOne) {
  const auto fixed = TheFixedDrive();
  if (!fixed) GTEST_SKIP() << kNoFixedDrive;
  WriteSettings(With(DefaultLines(), 1, fixed->drive));
  Marlune& m = Start();
  ASSERT_TRUE(m.running());
  EXPECT_TRUE(WaitUntil(
      [&] { return Narrow(ItemText(m.control(DriveList), CurSel(m.control(DriveList)))) == fixed->drive; }, 2s));
  EXPECT_TRUE(WaitForReading(fixed->Reading(false), RGB(0, 255, 0), GetSysColor(COLOR_BACKGROUND)))
      << MismatchNote(fixed->Reading(false), RGB(0, 255, 0), GetSysColor(COLOR_BACKGROUND));
}

}  // namespace
}  // namespace e2e
