#include "win32/MainForm_win.h"

#include <cwchar>
#include <utility>

#include "app/AppRules.h"
#include "app/AutostartCommand.h"
#include "app/TickRules.h"
#include "base/Exceptions.h"
#include "app/WindowDescription.h"
#include "win32/Resources_win.h"
#include "win32/ScreenDpi_win.h"
#include "base/Cp1251.h"
#include "base/SystemText_win.h"

namespace marlune::win {

namespace {

constexpr wchar_t kClassName[] = L"MarluneForm";
constexpr UINT_PTR kTimerId = 1;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = WS_EX_TOPMOST;

// Control identifiers.
constexpr PerList<int> kListIds = {{101, 102, 103, 104, 106, 105}};
constexpr int kButtonId = 107;
// In the window menu (whose commands keep their low four bits clear), its check
// mark read afresh at each opening: the installer or another copy may have changed it.
constexpr UINT kStartAtLoginId = 0x0010;

// CreateFontIndirectW succeeds even for a face that is not installed, because the system picks a
// substitute. The real name is therefore read back from a device context with the font selected.
// Without a device context the font is accepted as it is.
bool FaceIs(HFONT font, const char* face)
{
    ScreenDc dc(::GetDC(nullptr));
    if (!dc)
        return true;
    const Selection selected = Select(dc.get(), font);
    wchar_t actual[LF_FACESIZE] = {};
    ::GetTextFaceW(dc.get(), LF_FACESIZE, actual);
    return ::lstrcmpiW(actual, Cp1251ToWide(face).c_str()) == 0;
}

// The described face, or its stand-in where the system lacks it.
Font MakeFont(const FontDescription& d, int height)
{
    LOGFONTW lf{};
    lf.lfHeight = -height;
    lf.lfWeight = d.bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = d.cyrillic ? RUSSIAN_CHARSET : DEFAULT_CHARSET;  // precision, quality, pitch: 0, the defaults
    std::wcsncpy(lf.lfFaceName, Cp1251ToWide(d.face).c_str(), LF_FACESIZE - 1);
    Font font(::CreateFontIndirectW(&lf));
    if (font && !FaceIs(font.get(), d.face)) {
        std::wcsncpy(lf.lfFaceName, Cp1251ToWide(d.fallbackFace).c_str(), LF_FACESIZE - 1);
        Font fallback(::CreateFontIndirectW(&lf));
        if (fallback)
            font = std::move(fallback);
    }
    return font;
}

// Gives a zero size when no device context can be had.
SIZE TextSize(HFONT font, const std::wstring& text)
{
    SIZE size{};
    ScreenDc dc(::GetDC(nullptr));
    if (dc) {
        const Selection selected = Select(dc.get(), font);
        ::GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &size);
    }
    return size;
}

void SetFont(HWND control, const Font& font)
{
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
}

}  // namespace

MainForm::MainForm(Application& app, HINSTANCE instance) : app_(app), instance_(instance) {}

MainForm::~MainForm()
{
    // The core goes first, while the lists and timer it was given still work. The window is
    // destroyed here in the body because DestroyWindow sends messages into HandleMessage, which
    // needs the members alive. After a normal close hwnd_ is already null.
    core_.reset();
    if (hwnd_)
        ::DestroyWindow(hwnd_);
}

void MainForm::Create()
{
    RegisterWindowClass(instance_, kClassName, kWindowIcon, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));

    ::CreateWindowExW(kExStyle, kClassName, Cp1251ToWide(kWindowCaption).c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                      100, 100, app_.Handle(), nullptr, instance_, this);
    if (!hwnd_)
        throw Exception("The main window cannot be created");
    ::AppendMenuW(::GetSystemMenu(hwnd_, FALSE), MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(::GetSystemMenu(hwnd_, FALSE), MF_STRING, kStartAtLoginId, L"Start at &login");

    BuildControls(ScreenDpi());

    PlatformServices services{MakePlatformSpaceQuery(), MakePlatformFileSystem(), MakePlatformRegionalSettings(),
                              PlatformSettingsPath()};
    TimerDevice& device = *this;
    MessageDialog& messages = *this;
    core_ = std::make_unique<WindowCore>(
        FrontEndPieces{AddressesOf<ComboList>(lists_), messages, device,
                       [this](std::exception_ptr error) { app_.ShowException(error); }},
        std::move(services));
    app_.SetMainWindow(hwnd_);

    core_->Guarded([this] { core_->Window().OnCreate(); });
    lists_[ListId::Drive].FitDropDown(kMaxDropDownRows);
    // The first reading as soon as there are settings to paint it by, not
    // one interval after the start.
    if (core_->Ticking())
        Tick();
}

void MainForm::BuildControls(int dpi)
{
    windowFont_ = MakeFont(kWindowFont, ScaledFontHeight(kWindowFont.charHeight, dpi));
    SetFont(hwnd_, windowFont_);
    const int measured = LayoutTextHeight(dpi, TextSize(windowFont_.get(), L"0").cy);
    auto S = [measured](int v) { return Scale(v, measured); };

    listFont_ = MakeFont(kListFont, S(kListFont.charHeight));
    colourListFont_ = MakeFont(kColourListFont, S(kColourListFont.charHeight));
    labelFont_ = MakeFont(kLabelFont, S(kLabelFont.charHeight));

    RECT outer{0, 0, S(kClientWidth), S(kClientHeight)};
    ::AdjustWindowRectEx(&outer, kStyle, FALSE, kExStyle);
    ::SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    // A child control with its font (a hidden label has none); id 0 for none.
    auto child = [this](const wchar_t* kind, const std::wstring& text, DWORD style, int x, int y, int w, int h, int id,
                        const Font* font) {
        HWND control = ::CreateWindowExW(0, kind, text.c_str(), WS_CHILD | style, x, y, w, h, hwnd_,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
        if (font)
            SetFont(control, *font);
        return control;
    };
    std::size_t labelCount = 0;
    bool labelled = false;  // the control before is the next list's label
    for (const auto& c : kControls) {
        const std::wstring text = Cp1251ToWide(c.text);
        const int x = S(c.left), y = S(c.top), w = S(c.width), h = S(c.height);
        switch (c.kind) {
        case ControlKind::GroupBox:
            child(L"BUTTON", text, WS_VISIBLE | BS_GROUPBOX, x, y, w, h, 0, &windowFont_);
            break;
        case ControlKind::Label: {
            const SIZE size = TextSize(labelFont_.get(), text);  // as large as its text
            HWND label = child(L"STATIC", text, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, x, y, size.cx, size.cy, 0,
                               &labelFont_);
            if (labelCount < labels_.size())
                labels_[labelCount++] = label;
            labelled = true;
            break;
        }
        case ControlKind::Button:
            button_ = child(L"BUTTON", text, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, x, y, w, h, kButtonId,
                            &windowFont_);
            break;
        case ControlKind::List: {
            const ListId id = c.list;
            // Windows names a list after the static text just before it: where
            // no label shows, a hidden one says what the list sets.
            if (!std::exchange(labelled, false))
                child(L"STATIC", Cp1251ToWide(Row(id).accessibleName), SS_NOPREFIX, x, y, w, h, 0, nullptr);
            HWND combo = child(L"COMBOBOX", L"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                               x, y, w, h * 10, kListIds[id],
                               c.font == &kColourListFont ? &colourListFont_ : &listFont_);
            ComboBox& list = lists_[id];
            list.Attach(combo,
                        [this, id] { core_->Guarded([this, id] { (core_->Window().*kSelectHandlers[id])(); }); });
            SetUpList(list, Row(c.list));
            list.FitDropDown(kMaxDropDownRows);
            break;
        }
        }
    }
}

void MainForm::Tick()
{
    try {
        RunTick(ReadTickInputs(lists_[ListId::Drive], lists_[ListId::Unit], lists_[ListId::UsedOrFree],
                               lists_[ListId::Background], lists_[ListId::TextColour]),
                painter_, core_->Drives(), core_->Regional());
    } catch (...) {
        if (const TickErrorGate::Open open = tickErrors_.Enter())
            app_.ShowException(std::current_exception());
    }
}

void MainForm::Start(std::uint32_t intervalMs)
{
    // With the same window and identifier, SetTimer replaces a running timer, so calling Start
    // again just changes the interval.
    if (::SetTimer(hwnd_, kTimerId, intervalMs, nullptr) == 0)
        throw OutOfResources(kNotEnoughTimers);
}

void MainForm::Stop() noexcept
{
    // The thunk clears hwnd_ at WM_NCDESTROY, so a late call does nothing.
    if (hwnd_)
        ::KillTimer(hwnd_, kTimerId);
}

// Matches any of a list's three windows. The null test matters because an unattached list holds
// null handles, and a null control would otherwise match the first one.
ComboBox* MainForm::ListOf(HWND control)
{
    for (auto& list : lists_)
        if (control && (control == list.Handle() || control == list.EditHandle() || control == list.ListHandle()))
            return &list;
    return nullptr;
}

LRESULT MainForm::ControlColour(UINT msg, HDC dc, HWND control)
{
    if (msg == WM_CTLCOLORSTATIC) {
        const bool isLabel = control == labels_[0] || control == labels_[1];
        ::SetTextColor(dc, isLabel ? static_cast<COLORREF>(kLabelFont.colour) : ::GetSysColor(COLOR_WINDOWTEXT));
        ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
        // The control's background is painted with the returned brush. System colour brushes
        // belong to the system and must not be deleted.
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    if (ListOf(control) != nullptr) {
        ::SetTextColor(dc, static_cast<COLORREF>(kListFont.colour));
        ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
    }
    return ::DefWindowProcW(hwnd_, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
}

LRESULT MainForm::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_TIMER:
        if (wParam == kTimerId && core_)
            Tick();
        return 0;

    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (id == kButtonId && code == BN_CLICKED) {
            core_->Guarded([this] { core_->Window().OnAboutClick(); });
            return 0;
        }
        if (code == CBN_SELCHANGE)
            if (ComboBox* list = ListOf(reinterpret_cast<HWND>(lParam)))
                list->OnSelChange();
        return 0;  // Enter and Esc outside an open list do nothing
    }

    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC: return ControlColour(msg, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));

    case WM_SETCURSOR: {
        // The pointing hand over a list's frame and arrow and over the button;
        // a list's edit field keeps its text cursor.
        HWND over = reinterpret_cast<HWND>(wParam);
        const ComboBox* list = ListOf(over);
        if (LOWORD(lParam) == HTCLIENT && (over == button_ || (list && over == list->Handle()))) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        return ::DefWindowProcW(hwnd_, msg, wParam, lParam);
    }

    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = ::GetFocus();
            if (focus && ::IsChild(hwnd_, focus))
                lastFocus_ = focus;
        } else {
            ::SetFocus(lastFocus_ && ::IsWindow(lastFocus_) ? lastFocus_ : lists_[ListId::Drive].Handle());
        }
        return 0;

    case WM_INITMENUPOPUP:
        if (HIWORD(lParam))
            ::CheckMenuItem(reinterpret_cast<HMENU>(wParam), kStartAtLoginId,
                            RunAutostartCommand(AutostartRequest::Query).on ? MF_CHECKED : MF_UNCHECKED);
        return ::DefWindowProcW(hwnd_, msg, wParam, lParam);

    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_MINIMIZE) {
            app_.Minimize();
            return 0;
        }
        if ((wParam & 0xFFF0) == kStartAtLoginId) {
            const bool on = RunAutostartCommand(AutostartRequest::Query).on;
            if (const CommandOutcome done = RunAutostartCommand(on ? AutostartRequest::Off : AutostartRequest::On);
                done.exitCode != 0)
                app_.ShowError(Utf8ToWide(done.err));
            return 0;
        }
        return ::DefWindowProcW(hwnd_, msg, wParam, lParam);

    case WM_CLOSE: ::DestroyWindow(hwnd_); return 0;

    case WM_DESTROY:
        Stop();
        app_.SetMainWindow(nullptr);
        ::PostQuitMessage(0);
        return 0;

    default: return ::DefWindowProcW(hwnd_, msg, wParam, lParam);
    }
}

}  // namespace marlune::win
