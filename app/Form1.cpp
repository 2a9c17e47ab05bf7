/*
 * Connects the window's lists and timer to the overlay and the settings file. On a tick the
 * previous reading is painted over, a new one is built from the current selections, and its length
 * is kept in LastTextLength for the next erase. A selection is written to its own line of the
 * settings file straight away, and the next tick picks it up from the list.
 */
#include "app/Form1.h"

#include "app/AppRules.h"
#include "disk/ReadingText.h"
#include "disk/ScanDisk.h"
#include "overlay/Painter.h"
#include "overlay/Palette.h"
#include "settings/ParseInteger.h"
#include "settings/SettingsFile.h"

namespace marlune {

// Apart from the settings path, both structures hold references, so the controls and services must
// outlive the form.
TForm1::TForm1(const FormControls& controls, FormServices services) : c_(controls), s_(std::move(services)) {}

void TForm1::FormCreate()
{
    ScanDisk();
    LoadSettings({s_.files, s_.settingsPath},
                 {c_.Disk1, c_.Size1, c_.Style1, c_.Fon1, c_.Color1, c_.Time1, c_.Timer});
}

void TForm1::ScanDisk() { ScanDrives(c_.Disk1, s_.drives); }

void TForm1::Clr()
{
    const TColor back = BackgroundColour(c_.Fon1.ItemIndex());
    // Text and background get the same colour, so the run covers the old reading without showing.
    PaintOverlayText(s_.screen, EraseRun(LastTextLength), back, back);
}

void TForm1::TimerTimer()
{
    // Must run before LastTextLength is overwritten: after a reading of 12 characters, erasing by
    // the length of a new one of 9 would leave the old tail visible.
    Clr();
    const TColor back = BackgroundColour(c_.Fon1.ItemIndex());
    const TColor text = TextColour(c_.Color1.ItemIndex());
    const std::string reading = BuildReadingText(c_.Disk1.SelectedText(), c_.Style1.ItemIndex(),
                                                 c_.Size1.ItemIndex(), s_.drives, s_.regional);
    LastTextLength = static_cast<std::int32_t>(reading.size());
    PaintOverlayText(s_.screen, reading, text, back);
}

void TForm1::SetIntervalFromTime1()
{
    // No interval picked yet (every first run): keep the timer as it is rather
    // than lose the user's choice to a conversion error.
    if (c_.Time1.ItemIndex() < 0)
        return;
    c_.Timer.SetInterval(static_cast<std::uint32_t>(ParseInteger(c_.Time1.SelectedText())));
}

void TForm1::SaveLine(int line, const std::optional<std::string>& text)
{
    SaveSettingsLine({s_.files, s_.settingsPath}, line, text, s_.messages);
}

void TForm1::SelDisk()
{
    // Applied before saving, so if the conversion throws, the new choice is not written.
    SetIntervalFromTime1();
    SaveLine(1, c_.Disk1.SelectedText());
}

void TForm1::SelSize()
{
    SetIntervalFromTime1();
    SaveLine(2, c_.Size1.SelectedText());
}

void TForm1::SelStyle()
{
    SetIntervalFromTime1();
    SaveLine(3, c_.Style1.SelectedText());
}

namespace {
std::optional<std::string> WordOf(std::int32_t index)
{
    if (auto word = PaletteWord(index))
        return std::string(*word);
    return std::nullopt;
}
}  // namespace

// The colour lists save the palette's word for the index instead of the text shown, and no text
// when the palette has no word for it.
void TForm1::SelFon() { SaveLine(4, WordOf(c_.Fon1.ItemIndex())); }
void TForm1::SelColor() { SaveLine(5, WordOf(c_.Color1.ItemIndex())); }

void TForm1::SelTime()
{
    c_.Timer.SetInterval(static_cast<std::uint32_t>(ParseInteger(c_.Time1.SelectedText())));
    SaveLine(6, c_.Time1.SelectedText());
}

void TForm1::Button1Click() { s_.messages.ShowMessage(AboutText()); }

}  // namespace marlune
