#pragma once
// The main window as data: every control with its place, size, text and font,
// in creation order, which is also the keyboard's tab order. Pixel values are
// for a 96-dpi screen; Scale turns them into the screen's.

#include <array>
#include <cstdint>

#include "overlay/Colour.h"
#include "settings/ListTable.h"

namespace marlune {

enum class ControlKind { GroupBox, List, Label, Button };

struct FontDescription {
    const char* face;
    const char* fallbackFace;  // where the first is not installed
    int charHeight;            // pixels, without internal leading
    bool bold;
    Colour colour;
    bool cyrillic;  // character set
};

inline constexpr FontDescription kWindowFont = {"MS Sans Serif", "Microsoft Sans Serif", 11,
                                                false,           kWindowTextColour,      false};
inline constexpr FontDescription kListFont = {"MS Sans Serif", "Microsoft Sans Serif", 11,
                                              false,           Rgb(0, 0, 128),         false};
inline constexpr FontDescription kColourListFont = {"MS Serif", "Times New Roman", 8, false, Rgb(0, 0, 128), true};
inline constexpr FontDescription kLabelFont = {
    "MS Sans Serif", "Microsoft Sans Serif", 11, true, Rgb(128, 128, 128), false};

struct ControlDescription {
    const char* name;
    ControlKind kind;
    ListId list;                   // a label's: the list it labels
    int left, top, width, height;  // in the window's client area
    const char* text;              // Windows-1251
    const FontDescription* font;
};

// A list takes its name and its initial text from its row of the list table.
constexpr ControlDescription ListControl(ListId id, int left, int top, int width, int height,
                                         const FontDescription* font)
{
    return {Row(id).controlName, ControlKind::List, id, left, top, width, height, Row(id).initialText, font};
}

inline constexpr const char* kAboutName = "About Marlune";  // the button's, for a screen reader

inline constexpr int kClientWidth = 210;
inline constexpr int kClientHeight = 126;
inline constexpr int kMaxDropDownRows = 8;
inline constexpr std::uint32_t kDescriptionInterval = 10000;

// The group boxes' " Disk's " and " Style's ", blanks and apostrophes
// included, are their captions as users know them: deliberate.
inline constexpr std::array<ControlDescription, 11> kControls = {{
    {"GroupBox1", ControlKind::GroupBox, ListId::None, 0, 0, 209, 49, " Disk's ", &kWindowFont},
    ListControl(ListId::Drive, 16, 16, 41, 21, &kListFont),
    ListControl(ListId::Unit, 64, 16, 41, 21, &kListFont),
    ListControl(ListId::UsedOrFree, 112, 16, 81, 21, &kListFont),
    {"GroupBox2", ControlKind::GroupBox, ListId::None, 0, 49, 209, 56, " Style's ", &kWindowFont},
    // Each label just before the list it labels, whose name Windows takes from it.
    {"Label1", ControlKind::Label, ListId::Background, 88, 65, 27, 13, "\xD4\xEE\xED", &kLabelFont},  // "Фон"
    ListControl(ListId::Background, 16, 65, 65, 18, &kColourListFont),
    ListControl(ListId::Interval, 144, 65, 49, 21, &kListFont),
    {"Label2", ControlKind::Label, ListId::TextColour, 88, 83, 30, 13, "\xD6\xE2\xE5\xF2", &kLabelFont},  // "Цвет"
    ListControl(ListId::TextColour, 16, 81, 65, 18, &kColourListFont),
    // "aboout..." with three o's is the button's text as users know it: deliberate, not a typo.
    {"Button1", ControlKind::Button, ListId::None, 0, 108, 209, 17, "aboout...", &kWindowFont},
}};

// The window's font height at this dpi, before the "0" is measured.
int ScaledFontHeight(int designHeight, int dpi);

// The text height the layout scales by: at the designed 96 dpi the
// description stands as it is, whatever face stands in for the window's font
// (0: no scaling); elsewhere the measured height of "0" in that font.
int LayoutTextHeight(int dpi, int measuredTextHeight);

// The measured height that LayoutTextHeight is given until a font has been
// measured: the design's text height at this dpi.
int UnmeasuredTextHeight(int dpi);

// Positions, sizes and own fonts follow the measured text height of "0" in
// the window's font; 13 pixels means no scaling.
int Scale(int value, int measuredTextHeight);

// Where the window first shows: centred, never off the top or left edge.
struct WindowPlace {
    int left, top;
};
WindowPlace CentredPlace(int screenWidth, int screenHeight, int windowWidth, int windowHeight);

}  // namespace marlune
