/* When drawing reaches the X server, for the Linux benchmark: the first
 * drawing anywhere on the screen after a program's start, or the last of the
 * drawing into a window after it was asked to show. Times are
 * CLOCK_MONOTONIC nanoseconds, the clock the benchmark's own time.monotonic()
 * reads.
 *
 *   firstpixel start        prints "ready", then the time of the first drawing on the screen
 *   firstpixel show WINDOW  asks the window manager to activate WINDOW (as a taskbar does) and
 *                           prints the time of the request and that of the last drawing into
 *                           the window before 250 ms without any
 */
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

static long long now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* The next damage report within timeout_ms; 0 when none came. */
static long long next_damage(xcb_connection_t* c, uint8_t damage_event, int timeout_ms)
{
    for (;;) {
        xcb_generic_event_t* e = xcb_poll_for_event(c);
        if (!e) {
            struct pollfd p = {xcb_get_file_descriptor(c), POLLIN, 0};
            if (poll(&p, 1, timeout_ms) <= 0 || xcb_connection_has_error(c))
                return 0;
            continue;
        }
        const long long t = now_ns();
        const int type = e->response_type & 0x7f;
        free(e);
        if (type == damage_event)
            return t;
    }
}

int main(int argc, char** argv)
{
    if (argc < 2 || (strcmp(argv[1], "show") == 0 && argc < 3)) {
        fprintf(stderr, "usage: firstpixel start | firstpixel show WINDOW\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "firstpixel: no X display\n");
        return 1;
    }
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id);
    if (!ext || !ext->present) {
        fprintf(stderr, "firstpixel: the X server has no DAMAGE extension\n");
        return 1;
    }
    free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), NULL));
    const uint8_t damage_event = ext->first_event + XCB_DAMAGE_NOTIFY;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int show = strcmp(argv[1], "show") == 0;
    const xcb_window_t target = show ? (xcb_window_t)strtoul(argv[2], NULL, 0) : screen->root;
    xcb_damage_create(c, xcb_generate_id(c), target, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL)); /* the damage object exists */

    if (!show) {
        while (next_damage(c, damage_event, 100))
            ; /* whatever was drawn before */
        printf("ready\n");
        fflush(stdout);
        const long long t = next_damage(c, damage_event, 30000);
        if (!t)
            return 1;
        printf("%lld\n", t);
        return 0;
    }
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, strlen("_NET_ACTIVE_WINDOW"), "_NET_ACTIVE_WINDOW"), NULL);
    if (!atom)
        return 1;
    xcb_client_message_event_t m;
    memset(&m, 0, sizeof m);
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = target;
    m.type = atom->atom;
    m.data.data32[0] = 2; /* from a pager or taskbar */
    m.data.data32[1] = XCB_CURRENT_TIME;
    free(atom);
    const long long asked = now_ns();
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   (const char*)&m);
    xcb_flush(c);
    long long last = next_damage(c, damage_event, 5000);
    if (!last)
        return 1;
    for (long long t; (t = next_damage(c, damage_event, 250));)
        last = t;
    printf("%lld %lld\n", asked, last);
    return 0;
}
