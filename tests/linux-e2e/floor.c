/* The least a 100 ms overlay tick can cost on this machine: wake on a timer,
 * query the volume, and ask the X server to raise an override-redirect window,
 * without waiting for a reply. The Linux benchmark measures it beside marlune
 * and conky, so the ratios have a floor from the same run.
 *
 *   floor PATH [INTERVAL_MS]
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/statvfs.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: floor PATH [INTERVAL_MS]\n");
        return 2;
    }
    const long interval = argc > 2 ? atol(argv[2]) : 100;
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "floor: no X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {screen->black_pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 16, 16, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, w);
    xcb_flush(c);

    const int tfd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    struct itimerspec period = {{interval / 1000, (interval % 1000) * 1000000L},
                                {interval / 1000, (interval % 1000) * 1000000L}};
    timerfd_settime(tfd, 0, &period, NULL);
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    for (;;) {
        uint64_t expirations;
        if (read(tfd, &expirations, sizeof expirations) != sizeof expirations)
            return 1;
        struct statvfs st;
        statvfs(argv[1], &st);
        xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(c);
        if (xcb_connection_has_error(c))
            return 0;
    }
}
