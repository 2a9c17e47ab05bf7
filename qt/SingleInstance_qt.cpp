#include "qt/SingleInstance_qt.h"

#include <QApplication>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "app/InstanceNames.h"

namespace marlune::qt {
namespace {

using Clock = std::chrono::steady_clock;

// A request (to the owner) and its answer (back to the asker) alike: a
// client message of the selection's type naming the sender's window. With
// no event mask it goes to the client that made the window it is sent to.
void Send(xcb_connection_t* c, xcb_window_t to, xcb_atom_t selection, xcb_window_t from)
{
    const xcb_client_message_event_t message{XCB_CLIENT_MESSAGE, 32, 0, to, selection, {.data32 = {from}}};
    xcb_send_event(c, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

xcb_window_t Owner(xcb_connection_t* c, xcb_atom_t selection)
{
    const XcbReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return reply ? reply->owner : xcb_window_t{XCB_NONE};
}

enum class Heard { Answer, OwnerGone, Nothing };

Heard Listen(xcb_connection_t* c, xcb_atom_t selection, xcb_window_t owner, Clock::time_point deadline)
{
    for (;;) {
        while (const auto event = XcbReply<xcb_generic_event_t>(xcb_poll_for_event(c))) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
            const auto type = event->response_type & 0x7f;
            if (type == XCB_CLIENT_MESSAGE && message->type == selection && message->data.data32[0] == owner)
                return Heard::Answer;
            // It ended before or after it was asked: the selection is free again.
            if ((type == XCB_DESTROY_NOTIFY &&
                 reinterpret_cast<const xcb_destroy_notify_event_t*>(message)->window == owner) ||
                (type == 0 && reinterpret_cast<const xcb_generic_error_t*>(message)->resource_id == owner))
                return Heard::OwnerGone;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || xcb_connection_has_error(c))
            return Heard::Nothing;
        pollfd readable{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&readable, 1, static_cast<int>(left));
    }
}

// Restored from the taskbar-only state or from behind other windows, in
// front, and an open box in front of it.
void BringToFront(QWidget* window)
{
    if (window && (window->isMinimized() || !window->isVisible()))
        window->showNormal();
    if (window)
        window->raise();
    // An open box keeps every other window of ours from input: it comes up
    // above the window and takes the keyboard instead.
    QWidget* box = QApplication::activeModalWidget();
    if (QWidget* front = box ? box : window) {
        front->raise();
        front->activateWindow();
    }
}

}  // namespace

std::optional<int> SingleInstance::ClaimOrHandOver(const std::string& settingsPath, const char* platform)
{
    connection_.reset(xcb_connect(nullptr, nullptr));
    xcb_connection_t* c = connection_.get();
    if (xcb_connection_has_error(c)) {
        connection_.reset();
        // The user's own choice of platform (offscreen, wayland, ...) is theirs to answer for.
        if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0)
            return std::nullopt;
        const char* display = std::getenv("DISPLAY");
        if (display && *display)
            std::fprintf(stderr, "marlune: cannot open the X display \"%s\"\n", display);
        else
            std::fprintf(stderr, "marlune: cannot open the X display: DISPLAY is not set\n");
        return 1;
    }
    ownerWindow_ = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, ownerWindow_, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, -1,
                      -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // For the line of a start that this copy does not answer.
    const xcb_atom_t pidAtom = XcbAtom(c, "_NET_WM_PID", false);
    const auto pid = static_cast<std::uint32_t>(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, ownerWindow_, pidAtom, XCB_ATOM_CARDINAL, 32, 1, &pid);
    // One name for every way to one file (links, ".."; a new one by its folder's real path), on
    // one host: a copy of another machine shown here through ssh runs beside.
    std::error_code failed;
    const std::filesystem::path real = std::filesystem::weakly_canonical(settingsPath, failed);
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const std::string user = std::to_string(::geteuid()) + "@" + host;
    selection_ = XcbAtom(c, InstanceSelectionName(user, failed ? settingsPath : real.string()).c_str(), false);

    // A copy that is ending is waited for until its window goes; the whole
    // wait is a second, so a stopped copy never holds a start for long.
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    xcb_window_t owner = XCB_NONE;
    while (Clock::now() < deadline && !xcb_connection_has_error(c)) {
        // Set only while nobody owns it, with the server grabbed for the one
        // round trip so that no other start comes between the look and the
        // set; then read back. The current time does: no one else sets it.
        xcb_grab_server(c);
        if (Owner(c, selection_) == XCB_NONE)
            xcb_set_selection_owner(c, ownerWindow_, selection_, XCB_CURRENT_TIME);
        xcb_ungrab_server(c);
        owner = Owner(c, selection_);
        if (owner == ownerWindow_)
            return std::nullopt;
        if (owner == XCB_NONE)  // a window 0 would be the one under the pointer
            continue;
        // Its end is heard of as the end of its window.
        const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, owner, XCB_CW_EVENT_MASK, &structure);
        Send(c, owner, selection_, ownerWindow_);
        const Heard heard = Listen(c, selection_, owner, deadline);
        if (heard == Heard::Answer)
            return 0;
        if (heard == Heard::Nothing)
            break;
    }
    const XcbReply<xcb_get_property_reply_t> said(
        xcb_get_property_reply(c, xcb_get_property(c, 0, owner, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (said && xcb_get_property_value_length(said.get()) == 4)
        std::fprintf(stderr, "marlune: a running copy (pid %u) does not answer\n",
                     *static_cast<const std::uint32_t*>(xcb_get_property_value(said.get())));
    else
        std::fprintf(stderr, "marlune: a running copy does not answer\n");
    return 1;
}

void SingleInstance::Answer()
{
    if (!connection_)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_.get()), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { TakeRequests(); });
    // Those read with the claim's replies wait in libxcb's queue already.
    TakeRequests();
}

void SingleInstance::TakeRequests()
{
    xcb_connection_t* c = connection_.get();
    bool asked = false;
    while (const auto event = XcbReply<xcb_generic_event_t>(xcb_poll_for_event(c))) {
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE || message->type != selection_)
            continue;
        // An asker that gave up and ended meanwhile took its window with it.
        const xcb_window_t asker = message->data.data32[0];
        if (XcbReply<xcb_get_window_attributes_reply_t>(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, asker), nullptr))) {
            Send(c, asker, selection_, ownerWindow_);
            asked = true;
        }
    }
    // A server that went away leaves the descriptor readable for good.
    if (xcb_connection_has_error(c))
        notifier_->setEnabled(false);
    // Asked before the window is there and with no box to show: once it is.
    if (asked && !mainWindow_ && !QApplication::activeModalWidget())
        pending_ = true;
    else if (asked)
        BringToFront(mainWindow_);
}

void SingleInstance::SetWindow(QWidget* window)
{
    mainWindow_ = window;
    if (std::exchange(pending_, false))
        BringToFront(window);
}

}  // namespace marlune::qt
