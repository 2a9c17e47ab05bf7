/*
 * Turns the window's events into timer and settings changes. Creation scans the drives and loads
 * the settings; later, each list's handler saves that list's own line. Where a handler also sets
 * the timer, it does so before saving, so an exception there leaves the line unsaved.
 */
#include "app/MainWindow.h"

#include "app/AppRules.h"
#include "disk/ScanDrives.h"
#include "settings/ParseInteger.h"
#include "settings/SettingsFile.h"

namespace marlune {

// Drives, files and messages are held by reference and must outlive this object; the settings path
// is its own copy.
MainWindow::MainWindow(const SettingsTargets& controls, WindowServices services) : c_(controls), s_(std::move(services))
{
}

void MainWindow::OnCreate()
{
    // Scanned first, so the load works on a drive list that already has the scan's entries.
    ScanDrives(c_.List(ListId::Drive), s_.drives);
    LoadSettings({s_.files, s_.settingsPath}, c_);
}

void MainWindow::SetIntervalFromList()
{
    // No interval picked yet (every first run): keep the timer as it is rather
    // than lose the user's choice to a conversion error.
    if (c_.List(ListId::Interval).ItemIndex() < 0)
        return;
    c_.timer.SetInterval(static_cast<std::uint32_t>(ParseInteger(c_.List(ListId::Interval).SelectedText())));
}

void MainWindow::SaveLine(ListId id)
{
    SaveSettingsLine({s_.files, s_.settingsPath}, SettingsLineOf(id), LineText(Row(id), c_.List(id)), s_.messages);
}

void MainWindow::SaveWithInterval(ListId id)
{
    SetIntervalFromList();
    SaveLine(id);
}

void MainWindow::OnDriveChosen() { SaveWithInterval(ListId::Drive); }
void MainWindow::OnUnitChosen() { SaveWithInterval(ListId::Unit); }
void MainWindow::OnUsedOrFreeChosen() { SaveWithInterval(ListId::UsedOrFree); }
void MainWindow::OnBackgroundChosen() { SaveLine(ListId::Background); }
void MainWindow::OnTextColourChosen() { SaveLine(ListId::TextColour); }

void MainWindow::OnIntervalChosen()
{
    c_.timer.SetInterval(static_cast<std::uint32_t>(ParseInteger(c_.List(ListId::Interval).SelectedText())));
    SaveLine(ListId::Interval);
}

void MainWindow::OnAboutClick() { s_.messages.ShowMessage(AboutText()); }

}  // namespace marlune
