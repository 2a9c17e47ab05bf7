#pragma once
// The main window's behaviour: what each of its events does. The front end
// owns the real window and controls and calls these handlers; it catches what
// they throw at its event boundary and shows the error box.

#include <array>
#include <optional>
#include <string>

#include "base/ComboList.h"
#include "base/MessageDialog.h"
#include "base/Timer.h"
#include "disk/RegionalSettings.h"
#include "disk/SpaceQuery.h"
#include "overlay/Screen.h"
#include "settings/FileSystem.h"

namespace marlune {

struct FormControls {
    ComboList& Disk1;
    ComboList& Size1;
    ComboList& Style1;
    ComboList& Fon1;
    ComboList& Color1;
    ComboList& Time1;
    TTimer& Timer;
};

struct FormServices {
    const SpaceQuery& drives;
    Screen& screen;
    FileSystem& files;
    MessageDialog& messages;
    const RegionalSettings& regional;
    std::string settingsPath;
};

class TForm1 {
public:
    TForm1(const FormControls& controls, FormServices services);
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    void FormCreate();
    void TimerTimer();
    void SelDisk();
    void SelSize();
    void SelStyle();
    void SelFon();
    void SelColor();
    void SelTime();
    void Button1Click();

    void ScanDisk();
    void Clr();

private:
    void SetIntervalFromTime1();
    void SaveLine(int line, const std::optional<std::string>& text);

    FormControls c_;
    FormServices s_;
};

// Each list's OnSelect handler, in ListId order: Disk1, Size1, Style1, Fon1, Color1, Time1.
using SelectHandler = void (TForm1::*)();
inline constexpr std::array<SelectHandler, 6> kSelectHandlers = {
    &TForm1::SelDisk, &TForm1::SelSize, &TForm1::SelStyle, &TForm1::SelFon, &TForm1::SelColor, &TForm1::SelTime};

}  // namespace marlune
