#include "app/MainWindow.h"

#include "app/AppRules.h"
#include "disk/ReadingText.h"
#include "disk/ScanDrives.h"
#include "overlay/Painter.h"
#include "overlay/Palette.h"
#include "settings/ParseInteger.h"
#include "settings/SettingsFile.h"

namespace marlune {

MainWindow::MainWindow(const WindowControls& controls, WindowServices services) : c_(controls), s_(std::move(services)) {}

void MainWindow::OnCreate()
{
    AppendPresentDrives();
    LoadSettings({s_.files, s_.settingsPath},
                 {c_.drive, c_.unit, c_.usedOrFree, c_.background, c_.textColour, c_.interval, c_.timer});
}

void MainWindow::AppendPresentDrives() { ScanDrives(c_.drive, s_.drives); }

void MainWindow::EraseLastReading()
{
    const Colour back = BackgroundColour(c_.background.ItemIndex());
    PaintOverlayText(s_.screen, EraseRun(LastTextLength), back, back);
}

void MainWindow::OnTick()
{
    EraseLastReading();
    const Colour back = BackgroundColour(c_.background.ItemIndex());
    const Colour text = TextColour(c_.textColour.ItemIndex());
    const std::string reading = BuildReadingText(c_.drive.SelectedText(), c_.usedOrFree.ItemIndex(),
                                                 c_.unit.ItemIndex(), s_.drives, s_.regional);
    LastTextLength = static_cast<std::int32_t>(reading.size());
    PaintOverlayText(s_.screen, reading, text, back);
}

void MainWindow::SetIntervalFromList()
{
    // No interval picked yet (every first run): keep the timer as it is rather
    // than lose the user's choice to a conversion error.
    if (c_.interval.ItemIndex() < 0)
        return;
    c_.timer.SetInterval(static_cast<std::uint32_t>(ParseInteger(c_.interval.SelectedText())));
}

void MainWindow::SaveLine(int line, const std::optional<std::string>& text)
{
    SaveSettingsLine({s_.files, s_.settingsPath}, line, text, s_.messages);
}

void MainWindow::OnDriveChosen()
{
    SetIntervalFromList();
    SaveLine(1, c_.drive.SelectedText());
}

void MainWindow::OnUnitChosen()
{
    SetIntervalFromList();
    SaveLine(2, c_.unit.SelectedText());
}

void MainWindow::OnUsedOrFreeChosen()
{
    SetIntervalFromList();
    SaveLine(3, c_.usedOrFree.SelectedText());
}

namespace {
std::optional<std::string> WordOf(std::int32_t index)
{
    if (auto word = PaletteWord(index))
        return std::string(*word);
    return std::nullopt;
}
}  // namespace

void MainWindow::OnBackgroundChosen() { SaveLine(4, WordOf(c_.background.ItemIndex())); }
void MainWindow::OnTextColourChosen() { SaveLine(5, WordOf(c_.textColour.ItemIndex())); }

void MainWindow::OnIntervalChosen()
{
    c_.timer.SetInterval(static_cast<std::uint32_t>(ParseInteger(c_.interval.SelectedText())));
    SaveLine(6, c_.interval.SelectedText());
}

void MainWindow::OnAboutClick() { s_.messages.ShowMessage(AboutText()); }

}  // namespace marlune
