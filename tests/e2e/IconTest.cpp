// Marlune.exe's program icon is the desktop's picture at each size Windows
// asks for, drawn by the system itself from the program's resources.
#include "Fixture.h"

namespace e2e {
namespace {

constexpr int kProgramIconId = 1;
constexpr COLORREF kUnder = RGB(255, 0, 255);

// The icon drawn by the system over a magenta square; the pixel at (x, y) in
// units of the 32-unit picture.
struct Drawn {
  std::vector<COLORREF> pixels;
  int size = 0;
  COLORREF At(double x, double y) const {
    return pixels[static_cast<size_t>(static_cast<int>(y * size / 32) * size + static_cast<int>(x * size / 32))];
  }
};

std::optional<Drawn> DrawProgramIcon(HMODULE exe, int size) {
  HICON icon = static_cast<HICON>(LoadImageW(exe, MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON, size, size, 0));
  if (!icon) return std::nullopt;
  BITMAPINFO bi = DibHeader(size, -size, 32);
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  HBRUSH under = CreateSolidBrush(kUnder);
  RECT all{0, 0, size, size};
  FillRect(dc, &all, under);
  DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
  GdiFlush();
  Drawn d;
  d.size = size;
  const auto* p = static_cast<const unsigned char*>(bits);
  for (int i = 0; i < size * size; ++i) d.pixels.push_back(RGB(p[4 * i + 2], p[4 * i + 1], p[4 * i]));
  SelectObject(dc, old);
  DeleteObject(under);
  DeleteObject(bitmap);
  DeleteDC(dc);
  DestroyIcon(icon);
  return d;
}

TEST(ProgramIcon, IsTheDesktopPictureAtEachSize) {
  HMODULE exe = LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(exe) << "cannot open " << Narrow(ProgramPath()) << ": error " << GetLastError();
  for (int size : {16, 24, 32, 48, 64, 256}) {
    SCOPED_TRACE(std::to_string(size) + " px");
    const auto drawn = DrawProgramIcon(exe, size);
    ASSERT_TRUE(drawn) << "no icon of that size";
    EXPECT_EQ(ColourName(drawn->At(0, 0)), ColourName(kUnder)) << "the corner is not transparent";
    EXPECT_EQ(ColourName(drawn->At(10, 14.5)), ColourName(RGB(0x00, 0xE0, 0x00))) << "no gauge";
    EXPECT_EQ(ColourName(drawn->At(16, 18.2)), ColourName(RGB(0xB8, 0xB8, 0xB8))) << "no body";
  }
  FreeLibrary(exe);
}

}  // namespace
}  // namespace e2e
