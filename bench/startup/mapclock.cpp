// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

// Starts a program and times it from exec until its first window is viewable, then reads
// its resident memory once it has settled, and ends it.
//
//   mapclock [--settle-ms N] [--timeout-ms N] [--outer X,Y,W,H] [--hold] program [args...]
//
// Prints one line: {"map_ms": ..., "rss_kib": ..., "window": ..., "uncorrected_ms": ...,
//                  "frame_told_first": ..., "placed_for_frame": ..., "pid": ...}.
// The X events are selected before the program starts, so no map can slip by; the time
// is taken when the event that made the window viewable arrives. With --outer, the
// settle time also watches the outer frame (the client grown by _NET_FRAME_EXTENTS, or
// the root's child that holds it): "uncorrected_ms" is how long after the map it came to
// X,Y,W,H (0 when it was there at the first look), -1 if it never did; "frame_told_first" is
// 1 when a _NET_FRAME_EXTENTS was told on one of the top-level windows before the window
// was created, so that whatever the program asks after that can read it: 0 when it came
// later, or when the order cannot be told. "placed_for_frame" is 1 when the window stood,
// as the window manager took it into a frame, where the frame it tells makes it X,Y,W,H:
// the program had the frame at its map.
// With --hold, the program is left running, idle, until mapclock's standard input ends, so
// that the memory of several at once can be read beside each other.
// With MAPCLOCK_EVENTS=path, the events and looks it sees are written there, in order.

#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

struct FreeDeleter
{
    void operator()(void *p) const noexcept { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "mapclock: %s\n", what.c_str());
    std::exit(2);
}

xcb_atom_t intern(xcb_connection_t *c, const char *name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, false, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<uint32_t> windowPid(xcb_connection_t *c, xcb_window_t window, xcb_atom_t netWmPid)
{
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, false, window, netWmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) < int(sizeof(uint32_t)))
        return std::nullopt;
    return *static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
}

bool viewable(xcb_connection_t *c, xcb_window_t window)
{
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

long residentKib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

struct Rect
{
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect &) const = default;
};

std::optional<Rect> rectOf(xcb_connection_t *c, xcb_window_t window, xcb_window_t root, bool withBorder)
{
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr));
    if (!geometry || !origin)
        return std::nullopt;
    const int border = withBorder ? geometry->border_width : 0;
    return Rect{origin->dst_x - border, origin->dst_y - border, geometry->width + 2 * border,
                geometry->height + 2 * border};
}

// _NET_FRAME_EXTENTS: left, right, top, bottom.
std::optional<std::array<int, 4>> frameExtentsOf(xcb_connection_t *c, xcb_window_t client, xcb_atom_t frameExtents)
{
    Reply<xcb_get_property_reply_t> extents(
        xcb_get_property_reply(c, xcb_get_property(c, false, client, frameExtents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!extents || xcb_get_property_value_length(extents.get()) < int(4 * sizeof(uint32_t)))
        return std::nullopt;
    const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(extents.get()));
    return std::array<int, 4>{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
}

Rect grown(const Rect &r, const std::array<int, 4> &extents)
{
    const auto &[left, right, top, bottom] = extents;
    return Rect{r.x - left, r.y - top, r.width + left + right, r.height + top + bottom};
}

// The outer frame as the tests read it.
std::optional<Rect> outerOf(xcb_connection_t *c, xcb_window_t client, xcb_window_t root, xcb_atom_t frameExtents)
{
    if (const auto extents = frameExtentsOf(c, client, frameExtents)) {
        const auto inside = rectOf(c, client, root, false);
        if (!inside)
            return std::nullopt;
        return grown(*inside, *extents);
    }
    xcb_window_t window = client;
    for (;;) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree)
            return std::nullopt;
        if (tree->parent == root)
            return rectOf(c, window, root, true);
        window = tree->parent;
    }
}

// With MAPCLOCK_EVENTS set to a path, every event and look is written there, each with
// the monotonic clock's milliseconds.
FILE *eventLog = nullptr;

void logLine(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void logLine(const char *fmt, ...)
{
    if (!eventLog)
        return;
    std::fprintf(eventLog, "%.3f ", std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count());
    va_list args;
    va_start(args, fmt);
    std::vfprintf(eventLog, fmt, args);
    va_end(args);
    std::fputc('\n', eventLog);
    std::fflush(eventLog);
}

void logEvent(const xcb_generic_event_t *e)
{
    if (!eventLog)
        return;
    const int type = e->response_type & ~0x80;
    switch (type) {
    case XCB_PROPERTY_NOTIFY: {
        const auto *p = reinterpret_cast<const xcb_property_notify_event_t *>(e);
        logLine("PropertyNotify window=0x%x atom=%u state=%u", p->window, p->atom, p->state);
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto *n = reinterpret_cast<const xcb_configure_notify_event_t *>(e);
        logLine("ConfigureNotify event=0x%x window=0x%x %d,%d %ux%u synthetic=%d", n->event, n->window, n->x, n->y,
                n->width, n->height, int(e->response_type & 0x80));
        break;
    }
    case XCB_MAP_NOTIFY: {
        const auto *n = reinterpret_cast<const xcb_map_notify_event_t *>(e);
        logLine("MapNotify event=0x%x window=0x%x", n->event, n->window);
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto *n = reinterpret_cast<const xcb_reparent_notify_event_t *>(e);
        logLine("ReparentNotify event=0x%x window=0x%x parent=0x%x", n->event, n->window, n->parent);
        break;
    }
    case XCB_CREATE_NOTIFY: {
        const auto *n = reinterpret_cast<const xcb_create_notify_event_t *>(e);
        logLine("CreateNotify parent=0x%x window=0x%x", n->parent, n->window);
        break;
    }
    default:
        logLine("event %d", type);
        break;
    }
}

void end(pid_t pid)
{
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char **argv)
{
    int settleMs = 500;
    int timeoutMs = 10000;
    std::optional<Rect> wanted;
    bool hold = false;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string_view arg = argv[first];
        if (arg == "--settle-ms" && first + 1 < argc)
            settleMs = std::atoi(argv[++first]);
        else if (arg == "--outer" && first + 1 < argc) {
            Rect r;
            if (std::sscanf(argv[++first], "%d,%d,%d,%d", &r.x, &r.y, &r.width, &r.height) != 4)
                fail("--outer takes X,Y,W,H");
            wanted = r;
        } else if (arg == "--timeout-ms" && first + 1 < argc)
            timeoutMs = std::atoi(argv[++first]);
        else if (arg == "--hold")
            hold = true;
        else
            break;
    }
    if (first >= argc)
        fail("usage: mapclock [--settle-ms N] [--timeout-ms N] [--outer X,Y,W,H] [--hold] program [args...]");

    if (const char *path = std::getenv("MAPCLOCK_EVENTS")) {
        eventLog = std::fopen(path, "a");
        if (!eventLog)
            fail(std::string("cannot open ") + path + ": " + std::strerror(errno));
    }
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        fail("cannot open the display");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t netWmPid = intern(c, "_NET_WM_PID");
    const xcb_atom_t frameExtents = intern(c, "_NET_FRAME_EXTENTS");
    logLine("atom _NET_FRAME_EXTENTS=%u", frameExtents);
    const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
    // A round trip, so that the selection is in force before the program exists.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    pid_t pid = 0;
    const auto start = Clock::now();
    if (const int error = posix_spawnp(&pid, argv[first], nullptr, nullptr, argv + first, environ))
        fail(std::string("cannot start ") + argv[first] + ": " + std::strerror(error));

    // Top-level windows as they are created, until they are known not to be the program's;
    // each is asked for its owner once, so that few round trips compete with the start-up.
    std::map<xcb_window_t, bool> created;
    // When the frame was first told and each window created, in the server's order: an
    // event's place in the stream, or, for a frame told before the window's events were
    // selected, the request that found it already there.
    struct Order
    {
        std::optional<long> eventIndex;
        std::optional<uint32_t> foundBy;
    };
    Order frameTold;
    struct Creation
    {
        long eventIndex = 0;
        uint32_t sequence = 0;
    };
    std::map<xcb_window_t, Creation> creations;
    // Each window's last place on the root, until it is taken into a frame.
    std::map<xcb_window_t, Rect> placedOnRoot;
    std::map<xcb_window_t, Rect> placedAtFraming;
    long eventIndex = 0;
    std::optional<xcb_window_t> shown;
    Clock::time_point shownAt;
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    pollfd fd = {xcb_get_file_descriptor(c), POLLIN, 0};
    // Looks the windows that are the program's over: one selected too late for its own
    // map, whose frame was mapped before it, sends no event once it is viewable.
    const auto findShown = [&](Clock::time_point at) {
        for (auto it = created.begin(); it != created.end() && !shown;) {
            auto &[window, ours] = *it;
            if (!ours) {
                const auto owner = windowPid(c, window, netWmPid);
                if (owner && *owner != uint32_t(pid)) {
                    it = created.erase(it);
                    continue;
                }
                ours = owner.has_value();
            }
            if (ours && viewable(c, window)) {
                shown = window;
                shownAt = at;
            }
            ++it;
        }
    };
    while (!shown) {
        xcb_generic_event_t *raw = xcb_poll_for_event(c);
        if (!raw) {
            if (xcb_connection_has_error(c))
                fail("lost the display");
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                fail("the program ended before it showed a window");
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                end(pid);
                fail("no window within the time-out");
            }
            if (poll(&fd, 1, int(std::min<long>(left.count(), 50))) == 0)
                findShown(Clock::now());
            continue;
        }
        const auto received = Clock::now();
        Reply<xcb_generic_event_t> event(raw);
        logEvent(raw);
        // Each event's place in the stream, which is the server's order.
        ++eventIndex;
        switch (event->response_type & ~0x80) {
        case XCB_CREATE_NOTIFY: {
            const auto *create = reinterpret_cast<const xcb_create_notify_event_t *>(raw);
            if (create->parent != root)
                break;
            // Its own map arrives here even once a window manager has put it in a frame.
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c, create->window, XCB_CW_EVENT_MASK, &mask);
            created.emplace(create->window, false);
            creations.emplace(create->window, Creation{eventIndex, raw->full_sequence});
            // A frame told before the selection was in force sends no event: looked for once,
            // and only when the frame is watched, so that the start-up's clock has no more
            // round trips to wait for.
            if (!wanted || frameTold.eventIndex || frameTold.foundBy)
                break;
            const auto cookie = xcb_get_property(c, false, create->window, frameExtents, XCB_ATOM_CARDINAL, 0, 4);
            Reply<xcb_get_property_reply_t> extents(xcb_get_property_reply(c, cookie, nullptr));
            if (extents && extents->type == XCB_ATOM_CARDINAL && extents->format == 32 && extents->value_len == 4)
                frameTold.foundBy = cookie.sequence;
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(raw);
            if (property->atom == frameExtents && property->state == XCB_PROPERTY_NEW_VALUE && !frameTold.eventIndex
                && !frameTold.foundBy)
                frameTold.eventIndex = eventIndex;
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto *configure = reinterpret_cast<const xcb_configure_notify_event_t *>(raw);
            if (configure->event == root && !placedAtFraming.contains(configure->window))
                placedOnRoot[configure->window] = Rect{configure->x, configure->y, configure->width, configure->height};
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto *reparent = reinterpret_cast<const xcb_reparent_notify_event_t *>(raw);
            if (const auto placed = placedOnRoot.find(reparent->window); placed != placedOnRoot.end())
                placedAtFraming.emplace(placed->first, placed->second);
            findShown(received);
            break;
        }
        case XCB_MAP_NOTIFY:
            // The client's map, or the frame's around it: either may come last.
            findShown(received);
            break;
        case XCB_DESTROY_NOTIFY:
            created.erase(reinterpret_cast<const xcb_destroy_notify_event_t *>(raw)->window);
            break;
        default:
            break;
        }
    }
    const double mapMs = std::chrono::duration<double, std::milli>(shownAt - start).count();
    logLine("shown 0x%x", *shown);
    bool frameToldFirst = false;
    if (const auto creation = creations.find(*shown); creation != creations.end()) {
        if (frameTold.eventIndex)
            frameToldFirst = *frameTold.eventIndex < creation->second.eventIndex;
        else if (frameTold.foundBy)
            // An event carries the last request the server had done: one done after the
            // request that found the frame came after the frame.
            frameToldFirst = creation->second.sequence >= *frameTold.foundBy;
    }

    bool placedForFrame = false;
    if (const auto placed = placedAtFraming.find(*shown); wanted && placed != placedAtFraming.end()) {
        if (const auto extents = frameExtentsOf(c, *shown, frameExtents))
            placedForFrame = grown(placed->second, *extents) == *wanted;
    }

    // The settle time: watched for the outer frame's coming into place, when asked.
    const auto settled = shownAt + std::chrono::milliseconds(settleMs);
    double uncorrectedMs = -1;
    int looks = 0;
    if (wanted) {
        for (;;) {
            const auto outer = outerOf(c, *shown, root, frameExtents);
            if (outer)
                logLine("look %d outer %d,%d %dx%d", looks, outer->x, outer->y, outer->width, outer->height);
            if (outer == wanted) {
                // In place at the first look after the map: the look's own round trips are no delay.
                uncorrectedMs =
                    looks == 0 ? 0.0 : std::chrono::duration<double, std::milli>(Clock::now() - shownAt).count();
                break;
            }
            ++looks;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(settled - Clock::now());
            if (left.count() <= 0)
                break;
            // Looks again after the next change; one that came during the look counts.
            bool changed = false;
            while (xcb_generic_event_t *raw = xcb_poll_for_event(c)) {
                logEvent(raw);
                std::free(raw);
                changed = true;
            }
            if (!changed)
                poll(&fd, 1, int(left.count()));
        }
    }
    std::this_thread::sleep_until(settled);
    const long rss = residentKib(pid);
    std::printf("{\"map_ms\": %.2f, \"rss_kib\": %ld, \"window\": %u, \"uncorrected_ms\": %.2f, "
                "\"frame_told_first\": %d, \"placed_for_frame\": %d, \"pid\": %d}\n",
                mapMs, rss, *shown, uncorrectedMs, int(frameToldFirst), int(placedForFrame), int(pid));
    std::fflush(stdout);
    xcb_disconnect(c);
    if (hold) {
        char buffer[64];
        for (;;) {
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EINTR))
                break;
        }
    }
    end(pid);
    return 0;
}
