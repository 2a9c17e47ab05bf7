#pragma once
// The main window's behaviour: what each of its events does. The front end
// owns the real window and controls and calls these handlers; it catches what
// they throw at its event boundary and shows the error box. The tick is no
// event of this class: each front end runs the tick rules (app/TickRules)
// with a painter of its own.

#include <array>
#include <optional>
#include <string>

#include "base/ComboList.h"
#include "base/MessageDialog.h"
#include "base/Timer.h"
#include "disk/SpaceQuery.h"
#include "settings/FileSystem.h"
#include "settings/SettingsFile.h"

namespace marlune {

struct WindowServices {
    const SpaceQuery& drives;
    FileSystem& files;
    MessageDialog& messages;
    std::string settingsPath;
};

class MainWindow {
public:
    MainWindow(const SettingsTargets& controls, WindowServices services);
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    void OnCreate();
    void OnDriveChosen();
    void OnUnitChosen();
    void OnUsedOrFreeChosen();
    void OnBackgroundChosen();
    void OnTextColourChosen();
    void OnIntervalChosen();
    void OnAboutClick();

private:
    void SetIntervalFromList();
    void SaveLine(ListId id);
    // The drive, unit and used-or-free lists also take up the interval list's choice.
    void SaveWithInterval(ListId id);

    SettingsTargets c_;
    WindowServices s_;
};

// Each list's OnSelect handler.
using SelectHandler = void (MainWindow::*)();
inline constexpr PerList<SelectHandler> kSelectHandlers = {
    {&MainWindow::OnDriveChosen, &MainWindow::OnUnitChosen, &MainWindow::OnUsedOrFreeChosen,
     &MainWindow::OnBackgroundChosen, &MainWindow::OnTextColourChosen, &MainWindow::OnIntervalChosen}};

}  // namespace marlune
