// Arbitrary bytes as the settings file: the load and one save must never
// crash, a save that went through leaves exactly six CR LF lines, and a file
// without write permission is left byte for byte. The first byte picks what
// is fuzzed; key sequences on a list ride along cheaply.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Exceptions.h"
#include "app/ListModel.h"
#include "base/MessageDialog.h"
#include "base/Timer.h"
#include "app/TypeAhead.h"
#include "overlay/Palette.h"
#include "settings/FileSystem_posix.h"
#include "settings/SettingsFile.h"

namespace {

using namespace marlune;

class NullTimer final : public TimerDevice {
public:
    void Start(std::uint32_t) override {}
    void Stop() noexcept override {}
};

class CountingDialog final : public MessageDialog {
public:
    void ShowMessage(const std::string&) override { ++shown; }
    int shown = 0;
};

const std::string& Folder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/marlune-fuzz-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            std::abort();
        return std::string(pattern);
    }();
    return folder;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int EntriesIn(const std::string& folder)
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        n += entry.path().filename().string()[0] != '.' ? 1 : 0;
    return n;
}

ListModel Make(ListId id) { return ListModel(Row(id)); }

// Six lines, each ended by CR LF, and no other CR or LF anywhere.
bool SixCrLfLines(const std::string& bytes)
{
    int lines = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            if (i + 1 >= bytes.size() || bytes[i + 1] != '\n')
                return false;
            ++lines;
            ++i;
        } else if (bytes[i] == '\n') {
            return false;
        }
    }
    return lines == 6 && bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0;
}

void FuzzSettings(std::uint8_t control, const std::uint8_t* data, std::size_t size)
{
    const std::string path = Folder() + "/Marlune.log";
    ::chmod(path.c_str(), 0644);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // A file the user may not write must come out of the load and the save
    // exactly as it went in.
    const bool readOnly = (control & 0x40) != 0;
    if (readOnly)
        ::chmod(path.c_str(), 0444);

    ListModel disk = Make(ListId::Drive), sizeList = Make(ListId::Unit), style = Make(ListId::UsedOrFree),
              background = Make(ListId::Background), color = Make(ListId::TextColour), time = Make(ListId::Interval);
    for (const char* d : {"D:", "F:", "I:"})
        disk.Append(d);
    NullTimer device;
    Timer timer(device, 10000);
    PosixFileSystem fs;
    const SettingsFile file{fs, path};

    try {
        LoadSettings(file, {{{&disk, &sizeList, &style, &background, &color, &time}}, timer});
    } catch (const Exception&) {
    }
    for (const ComboList* list : {&disk, &sizeList, &style, &background, &color, &time})
        if (list->ItemIndex() < -1 || list->ItemIndex() >= list->Count())
            std::abort();

    // A line and a word the handlers would write, or the line as read.
    const int line = 1 + (control >> 1) % 6;
    std::optional<std::string> text;
    if (control & 0x80)
        text = std::string(PaletteWord((control >> 3) % 17).value());
    CountingDialog dialog;
    bool thrown = false;
    try {
        SaveSettingsLine(file, line, text, dialog);
    } catch (const Exception&) {
        thrown = true;
    }
    if (!thrown && dialog.shown == 0 && !SixCrLfLines(ReadAll(path)))
        std::abort();
    if (readOnly && ReadAll(path) != std::string(reinterpret_cast<const char*>(data), size))
        std::abort();
    // Nothing but the settings file is ever left in its folder.
    if (EntriesIn(Folder()) != 1)
        std::abort();
}

void FuzzKeys(const std::uint8_t* data, std::size_t size)
{
    ListModel lists[] = {Make(ListId::UsedOrFree), Make(ListId::Background), Make(ListId::Interval),
                         ListModel({"C:", "D:", "E:"}, "C:")};
    ListModel& list = lists[size ? data[0] % 4 : 0];
    for (std::size_t i = 1; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        KeyOutcome out;
        switch (data[i]) {
        case 0x08: out = Backspace(list); break;
        case 0x7F: out = DeleteForward(list); break;
        case 0x01: out = ArrowStep(list, -1); break;
        case 0x02: out = ArrowStep(list, +1); break;
        case 0x03:
            // The program's own selection, as the load makes it, in or out of range.
            list.SetItemIndex(i + 1 < size ? static_cast<std::int32_t>(data[++i] % 24) - 2 : -1);
            continue;
        default: out = TypeCharacter(list, c); break;
        }
        const std::int32_t before = list.ItemIndex();
        const bool raised = ApplyKeyOutcome(list, out);
        const EditState edit = list.Edit();
        if (list.ItemIndex() < -1 || list.ItemIndex() >= list.Count())
            std::abort();
        if (edit.selStart + edit.selLength > edit.text.size())
            std::abort();
        // An event only for a real selection, and only when it changed.
        if (raised && (list.ItemIndex() < 0 || list.ItemIndex() == before))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1)
        FuzzKeys(data + 1, size - 1);
    else
        FuzzSettings(data[0], data + 1, size - 1);
    return 0;
}
