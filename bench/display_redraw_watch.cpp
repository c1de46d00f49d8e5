// The watcher of bench/display_redraw.sh: on the X display, it waits for the window whose title
// holds a text to be viewable, then reads its picture back (XGetImage) again and again, each
// read with its time, until the picture has stayed the same for a second; the time from the
// window's mapping to the first read of that settled picture is the first full picture's. Then
// it times `count` zooms the same way, each from the moment the program's script writes the line
// before it into `marks` to the settled picture.
//   display_redraw_watch <title text> [marks count]
// Prints "first picture S" and "zoom K S" (seconds), or a reason on the error stream and ends 1.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// The first window below `w` whose name holds `title`, viewable; 0 when there is none yet.
Window find_viewable(Display *d, Window w, const char *title) {
    char *name = nullptr;
    if (XFetchName(d, w, &name) && name != nullptr) {
        const bool match = std::strstr(name, title) != nullptr;
        XFree(name);
        XWindowAttributes a;
        if (match && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable)
            return w;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && found == 0; ++i)
            found = find_viewable(d, children[i], title);
        if (children)
            XFree(children);
    }
    return found;
}

// A digest of the window's picture as the screen shows it (0 when it cannot be read).
uint64_t picture_digest(Display *d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.width < 1 || a.height < 1)
        return 0;
    XImage *image = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    uint64_t h = 1469598103934665603ull;
    const int row_bytes = a.width * image->bits_per_pixel / 8;
    for (int y = 0; y < a.height; ++y) {
        const auto *p = reinterpret_cast<const unsigned char *>(image->data) +
                        static_cast<size_t>(y) * static_cast<size_t>(image->bytes_per_line);
        for (int x = 0; x < row_bytes; ++x)
            h = (h ^ p[x]) * 1099511628211ull;
    }
    XDestroyImage(image);
    return h;
}

// Reads the picture until it has stayed the same for a second (30 s at most); the seconds from
// `start` to the first read of the settled picture, or -1.
double settled_after(Display *d, Window w, Clock::time_point start) {
    struct Read {
        double at;
        uint64_t digest;
    };
    std::vector<Read> reads;
    while (seconds_since(start) < 30) {
        const uint64_t digest = picture_digest(d, w);
        const double at = seconds_since(start);
        if (reads.empty() || digest != reads.back().digest)
            reads.push_back({at, digest});
        if (digest != 0 && at - reads.back().at >= 1.0)
            return reads.back().at;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return -1;
}

// The lines of a file so far (0 when it is not there yet).
int lines_of(const char *path) {
    std::FILE *f = std::fopen(path, "rb");
    if (f == nullptr)
        return 0;
    int lines = 0;
    for (int c; (c = std::fgetc(f)) != EOF;)
        lines += c == '\n';
    std::fclose(f);
    return lines;
}

// Windows come and go while the tree is walked: a request about one that has gone fails, and
// the walk goes on.
int ignore_error(Display *, XErrorEvent *) {
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: display_redraw_watch <title text> [marks count]\n");
        return 2;
    }
    Display *d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "display_redraw_watch: no X display\n");
        return 1;
    }
    XSetErrorHandler(&ignore_error);
    const Clock::time_point begun = Clock::now();
    Window w = 0;
    while (w == 0 && seconds_since(begun) < 60) {
        w = find_viewable(d, DefaultRootWindow(d), argv[1]);
        if (w == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (w == 0) {
        std::fprintf(stderr, "display_redraw_watch: no window \"%s\"\n", argv[1]);
        return 1;
    }
    const double first = settled_after(d, w, Clock::now());
    if (first < 0) {
        std::fprintf(stderr, "display_redraw_watch: the picture never settled\n");
        return 1;
    }
    std::printf("first picture %.4f\n", first);
    const int zooms = argc > 3 ? std::atoi(argv[3]) : 0;
    for (int k = 1; k <= zooms; ++k) {
        // The script writes a line just before each zoom.
        const Clock::time_point waited = Clock::now();
        while (lines_of(argv[2]) < k && seconds_since(waited) < 60)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const Clock::time_point asked = Clock::now();
        if (lines_of(argv[2]) < k) {
            std::fprintf(stderr, "display_redraw_watch: zoom %d never came\n", k);
            return 1;
        }
        const double redraw = settled_after(d, w, asked);
        if (redraw < 0) {
            std::fprintf(stderr, "display_redraw_watch: the picture never settled after zoom %d\n",
                         k);
            return 1;
        }
        std::printf("zoom %d %.4f\n", k, redraw);
        std::fflush(stdout);
    }
    XCloseDisplay(d);
    return 0;
}
