#include "qt/XcbOverlay_qt.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "base/Exceptions.h"

namespace marlune::qt {

namespace {

constexpr char kTitle[] = "Marlune overlay";
constexpr char kClass[] = "marlune\0Marlune";

// The top byte of a 24-bit pixel is padding to X, but XWayland hands the
// window's pixels to the compositor as they are, and weston blends that
// byte as alpha: with zero there it shows a white box where the reading
// should be, over its background and over any window. A full byte is what
// the toolkit's own images always carried.
constexpr std::uint32_t kOpaque = 0xFF000000u;

// A 32-bit little-endian pixel of a 24-bit TrueColor screen is what an RGB32
// image holds in memory, so the image goes to the server as it is, but for
// its padding byte.
bool TakesRgb32(const xcb_setup_t* setup, const xcb_screen_t* screen)
{
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || screen->root_depth != 24)
        return false;
    bool format = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == 24)
            format = it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    if (!format)
        return false;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        if (d.data->depth != 24)
            continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual)
                return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xFF0000 &&
                       v.data->green_mask == 0xFF00 && v.data->blue_mask == 0xFF;
    }
    return false;
}

}  // namespace

std::unique_ptr<XcbOverlay> XcbOverlay::Open(const std::string& display)
{
    int screenNumber = 0;
    XcbConnection connection(xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber));
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c))
        throw InvalidOperation(kCanvasNoDrawing);
    const xcb_setup_t* setup = xcb_get_setup(c);
    auto it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem || !TakesRgb32(setup, it.data))
        throw InvalidOperation(kCanvasNoDrawing);
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    if (shape == nullptr || !shape->present)
        throw InvalidOperation(kCanvasNoDrawing);
    return std::make_unique<XcbOverlay>(std::move(connection), it.data->root, it.data->root_depth,
                                        it.data->root_visual);
}

XcbOverlay::XcbOverlay(XcbConnection connection, std::uint32_t root, std::uint8_t depth, std::uint32_t visual)
    : connection_(std::move(connection)), root_(root), depth_(depth), visual_(visual)
{
}

void XcbOverlay::Create(const OverlayRect& at)
{
    xcb_connection_t* c = connection_.get();
    window_ = xcb_generate_id(c);
    // Above every managed window and never managed; no events are wanted.
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 1, 0};
    xcb_create_window(c, depth_, window_, root_, static_cast<std::int16_t>(at.left), static_cast<std::int16_t>(at.top),
                      static_cast<std::uint16_t>(at.width), static_cast<std::uint16_t>(at.height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_,
                      XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    // Clicks fall through to what lies beneath.
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window_, 0, 0, 0,
                         nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof kTitle - 1,
                        kTitle);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass,
                        kClass);
    // No input focus, ever (flags: the input field is set; input: false).
    const std::uint32_t hints[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    // Tools that find a program's windows by its process id find this one.
    if (const xcb_atom_t pid = XcbAtom(c, "_NET_WM_PID", false); pid != XCB_ATOM_NONE) {
        const std::uint32_t self = static_cast<std::uint32_t>(::getpid());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, pid, XCB_ATOM_CARDINAL, 32, 1, &self);
    }
    gc_ = xcb_generate_id(c);
    xcb_create_gc(c, gc_, window_, 0, nullptr);
}

void XcbOverlay::PutImage(std::uint32_t pixmap, const FrameImage& image)
{
    xcb_connection_t* c = connection_.get();
    const auto line = static_cast<std::size_t>(image.width) * sizeof(std::uint32_t);
    // As many rows per request as the server takes (its limit is in words,
    // less the request's own header).
    const std::size_t limit = std::max<std::size_t>(xcb_get_maximum_request_length(c), 16) * 4 - 64;
    const int rowsPerRequest = std::max(1, static_cast<int>(limit / line));
    std::vector<std::uint32_t> chunk;
    for (int y = 0; y < image.height; y += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, image.height - y);
        const auto first = image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width;
        chunk.assign(first, first + static_cast<std::ptrdiff_t>(rows) * image.width);
        for (std::uint32_t& pixel : chunk)
            pixel |= kOpaque;
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc_, static_cast<std::uint16_t>(image.width),
                      static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y), 0, depth_,
                      static_cast<std::uint32_t>(line * static_cast<std::size_t>(rows)),
                      reinterpret_cast<const std::uint8_t*>(chunk.data()));
    }
}

void XcbOverlay::Show(const FrameImage& image, const OverlayFrame& frame)
{
    xcb_connection_t* c = connection_.get();
    const OverlayRect b = frame.Bounds();
    if (Broken() || b.Empty() || image.width != b.width || image.height != b.height || b.width > 0x7FFF ||
        b.height > 0x7FFF)
        throw InvalidOperation(kCanvasNoDrawing);
    if (window_ == 0)
        Create(b);

    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, depth_, pixmap, window_, static_cast<std::uint16_t>(b.width),
                      static_cast<std::uint16_t>(b.height));
    PutImage(pixmap, image);
    // The window keeps the pixmap as long as it is its background.
    xcb_change_window_attributes(c, window_, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_free_pixmap(c, pixmap);

    const std::uint32_t place[] = {static_cast<std::uint32_t>(b.left), static_cast<std::uint32_t>(b.top),
                                   static_cast<std::uint32_t>(b.width), static_cast<std::uint32_t>(b.height),
                                   XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, window_,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                         place);
    // Boxes that leave part of their bounds uncovered show only themselves.
    if (!frame.CoversBounds()) {
        std::vector<xcb_rectangle_t> rects;
        for (const auto& box : frame.Boxes())
            rects.push_back({static_cast<std::int16_t>(box.rect.left - b.left),
                             static_cast<std::int16_t>(box.rect.top - b.top),
                             static_cast<std::uint16_t>(box.rect.width), static_cast<std::uint16_t>(box.rect.height)});
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window_, 0, 0,
                             static_cast<std::uint32_t>(rects.size()), rects.data());
        shaped_ = true;
    } else if (shaped_) {
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window_, 0, 0, XCB_NONE);
        shaped_ = false;
    }
    if (!mapped_) {
        xcb_map_window(c, window_);
        mapped_ = true;
    }
    // Paints the new background now; a mapping paints it anyway. The answer
    // to the request after it says the server has taken them all. The one
    // the frame before still waits for tells nothing any more: unclaimed,
    // libxcb would keep it for the life of the connection.
    xcb_clear_area(c, 0, window_, 0, 0, 0, 0);
    if (inFlight_)
        xcb_discard_reply(c, sync_);
    sync_ = xcb_get_input_focus(c).sequence;
    inFlight_ = true;
    if (xcb_flush(c) <= 0)
        throw InvalidOperation(kCanvasNoDrawing);
}

XcbOverlay::Delivery XcbOverlay::Delivered(bool wait)
{
    if (!inFlight_)
        return Delivery::Pending;
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (wait)
        reply = xcb_wait_for_reply(connection_.get(), sync_, &error);
    else if (!xcb_poll_for_reply(connection_.get(), sync_, &reply, &error))
        return Broken() ? Delivery::Failed : Delivery::Pending;
    const XcbReply<void> answered(reply);
    const XcbReply<xcb_generic_error_t> refused(error);
    inFlight_ = false;
    // The window asks for no events, so whatever waits before the answer is
    // a request that failed (a pixmap the server had no room for).
    bool failed = Broken();
    while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_queued_event(connection_.get())})
        failed = failed || event->response_type == 0;
    return failed ? Delivery::Failed : Delivery::Done;
}

void XcbOverlay::Raise()
{
    if (window_ == 0)
        return;
    xcb_connection_t* c = connection_.get();
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    if (xcb_flush(c) <= 0)
        throw InvalidOperation(kCanvasNoDrawing);
}

}  // namespace marlune::qt
