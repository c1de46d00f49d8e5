// The renderer commands of ng_probe:
//   render [--events | --destroy] SOURCE W H DEPTH OUT
//       a renderer over a memory device of DEPTH bits (8, 15, 16, 24 or 32) whose palette is the
//       6 x 6 x 6 colour cube followed by 40 greys draws SOURCE at its extents, W x H; OUT holds
//       the device's pixels raw, top row first, rows padded to 4 bytes. --events sets the view
//       three times 50 ms apart and prints "begin-read MS" and "ready H MS" (milliseconds since
//       the last SetView); --destroy destroys the renderer at the first partial image and prints
//       "destroyed MS". Every mode ends with "tasks-left N".

#include "kestrum_ng/ksm_algorithm.h"
#include "kestrum_ng/ksm_device.h"
#include "kestrum_ng/ksm_renderer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Set by run_render before each SetView and read in the callbacks, which may run on other threads,
// hence atomic.
std::atomic<int64_t> last_view{0}; // ns of the clock
// Held by the two reporting callbacks over both the print and the flush, so that their lines don't
// mix.
std::mutex print_lock;

long long since_view() {
    const int64_t now = Clock::now().time_since_epoch().count();
    // The division drops the fraction: 12,900,000 ns gives 12 ms.
    return static_cast<long long>((now - last_view.load()) / 1000000);
}

// Forwards every operation to the algorithm and reports each BeginRead.
class ForwardingFile : public IKSMFile {
  public:
    ForwardingFile(CKSMAlgorithm *algorithm, bool report) : m_a(algorithm), m_report(report) {
        // The file holds its own count on the algorithm for as long as it lives and gives it back
        // in the destructor, so the creator can drop its count once the file exists.
        m_a->upcount();
    }
    ~ForwardingFile() override { m_a->downcount(); }
    bool IsProgressive() const override { return m_a->IsProgressive(); }
    bool SetCallbackClient(IKSMImageCallback *client) const override {
        return m_a->SetCallbackClient(client);
    }
    CKSMError SetView(unsigned int w, unsigned int h, CKSMDSCoord &tl, CKSMDSCoord &br) override {
        return m_a->SetView(w, h, tl, br);
    }
    CKSMError BeginRead(unsigned int w, unsigned int h, CKSMDSCoord &tl, CKSMDSCoord &br,
                        CellType type, bool smooth) override {
        // Reported before the call is forwarded, so the time is that of the request and not of its
        // completion. The lock ends with this block and isn't held during the read itself.
        if (m_report) {
            std::lock_guard<std::mutex> hold(print_lock);
            std::printf("begin-read %lld\n", since_view());
            std::fflush(stdout);
        }
        return m_a->BeginRead(w, h, tl, br, type, smooth);
    }
    void EndRead() const override { m_a->EndRead(); }
    CKSMError ReadLineRGB(unsigned char *line) override { return m_a->ReadLineRGB(line); }
    CKSMError ReadLineARGB(unsigned int *line, unsigned char alpha) override {
        return m_a->ReadLineARGB(line, alpha);
    }
    CKSMError ReadLineBIL(unsigned char **bands) override { return m_a->ReadLineBIL(bands); }
    CKSMString GetDatum() override { return m_a->GetDatum(); }
    CKSMString GetProjection() override { return m_a->GetProjection(); }
    CKSMString GetUnits() override { return m_a->GetUnits(); }
    double GetOriginX() const override { return m_a->GetOriginX(); }
    double GetOriginY() const override { return m_a->GetOriginY(); }
    double GetCellSizeX() const override { return m_a->GetCellSizeX(); }
    double GetCellSizeY() const override { return m_a->GetCellSizeY(); }
    CKSMError GetMaxExtents(double *a, double *b, double *c, double *d, bool again) override {
        return m_a->GetMaxExtents(a, b, c, d, again);
    }
    unsigned int GetWidth() const override { return m_a->GetWidth(); }
    unsigned int GetHeight() const override { return m_a->GetHeight(); }

  private:
    CKSMAlgorithm *m_a;
    bool m_report;
};

class Listener final : public IKSMImageCallback {
  public:
    explicit Listener(bool report) : m_report(report) {}
    virtual ~Listener() = default;
    void OnImageReady(int, int height, double, double, double, double) override {
        if (m_report) {
            std::lock_guard<std::mutex> hold(print_lock);
            std::printf("ready %d %lld\n", height, since_view());
            std::fflush(stdout);
        }
        // Taken after print_lock has been released, so the two are never held together. The fields
        // below change under the same mutex that wait() tests them with.
        std::lock_guard<std::mutex> hold(m_lock);
        m_last = height;
        ++m_calls;
        m_changed.notify_all();
    }
    // Waits until an image of `height` lines (or, with 0, any image) arrives.
    bool wait(int height, std::chrono::seconds limit) {
        std::unique_lock<std::mutex> hold(m_lock);
        // The condition is tested before sleeping, so an image that arrived before the call counts
        // too. For a given height only the latest image matters, while 0 accepts any image since
        // construction. The result is false when the limit passes first.
        return m_changed.wait_for(hold, limit,
                                  [&] { return height == 0 ? m_calls > 0 : m_last == height; });
    }

  private:
    bool m_report;
    std::mutex m_lock;
    std::condition_variable m_changed;
    // No height asked for is negative, so nothing matches before the first image.
    int m_last = -1;
    int m_calls = 0;
};

int tasks_beyond_main() {
    int n = 0;
    for ([[maybe_unused]] const auto &entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    // The main thread has an entry as well and is taken off, so 0 means that no other thread is
    // left.
    return n - 1;
}

void probe_palette(KSMPaletteEntry *p) {
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) {
                // Blue varies fastest and each step is 51, so that level 5 gives 255. For r 5, g
                // 2, b 1 the index is 180 + 12 + 1 = 193 and the colour 255, 102, 51.
                KSMPaletteEntry &e = p[36 * r + 6 * g + b];
                e.red = static_cast<uint8_t>(51 * r);
                e.green = static_cast<uint8_t>(51 * g);
                e.blue = static_cast<uint8_t>(51 * b);
            }
    for (int k = 0; k < 40; ++k) {
        // Whole-number division spreads the greys from 0 to 255: k = 1 gives 6, k = 20 gives 130
        // and k = 39 gives 255. They fill entries 216 to 255, so p must have room for 256.
        const auto grey = static_cast<uint8_t>(k * 255 / 39);
        p[216 + k].red = p[216 + k].green = p[216 + k].blue = grey;
    }
}

void mark_view() {
    last_view.store(Clock::now().time_since_epoch().count());
}

int run_render(int argc, char **argv) {
    int i = 2;
    bool events = false, destroy = false;
    if (argc > 2 && std::strcmp(argv[2], "--events") == 0)
        events = true, ++i;
    else if (argc > 2 && std::strcmp(argv[2], "--destroy") == 0)
        destroy = true, ++i;
    // i is the index of SOURCE, 3 after an option and 2 otherwise, and five arguments must remain
    // from there. An unknown option is taken for SOURCE and makes the count wrong.
    if (argc != i + 5)
        return 2;
    const int w = std::atoi(argv[i + 1]), h = std::atoi(argv[i + 2]);
    const int depth = std::atoi(argv[i + 3]);
    if (w < 1 || h < 1 || (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32))
        return 2;
    auto *algorithm = new CKSMAlgorithm;
    // The algorithm is shared by counting, so it is let go with downcount on the failure path
    // below as well, never with delete.
    algorithm->upcount();
    CKSMError error = algorithm->Load(CKSMString(argv[i]));
    if (!error.Success()) {
        std::printf("load %d\n", error.GetErrorNumber());
        algorithm->downcount();
        return 1;
    }
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    algorithm->GetMaxExtents(x0, y0, x1, y1, false);
    auto *file = new ForwardingFile(algorithm, events);
    file->upcount();
    // Dropped only after the file's constructor has taken its own count, so the count doesn't
    // reach zero in between.
    algorithm->downcount(); // now the file's
    // Declared outside the block so that it outlives the renderer, which is given a pointer to it.
    Listener listener(events);
    int result = 0;
    {
        auto *renderer = new CKSMRenderer;
        renderer->SetProgressiveUpdateListener(&listener);
        renderer->SetFile(file);
        const int views = events ? 3 : 1;
        for (int k = 0; k < views; ++k) {
            if (k > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Marked before SetView, so the time spent in that call is part of what the callbacks
            // report.
            mark_view();
            error = renderer->SetView(static_cast<unsigned>(w), static_cast<unsigned>(h), x0, y0,
                                      x1, y1);
            // A failed view doesn't end the loop, but it sets the result that keeps the drawing
            // below from running.
            if (!error.Success()) {
                std::printf("view %d\n", error.GetErrorNumber());
                result = 1;
            }
        }
        if (destroy) {
            if (!listener.wait(0, std::chrono::seconds(60)))
                result = 1;
            // The clock starts after the wait, so the figure covers the destructor alone, called
            // when at least one image has arrived or the wait has run out.
            const auto start = Clock::now();
            delete renderer;
            // Makes the common delete at the end of the block do nothing in this mode.
            renderer = nullptr;
            std::printf(
                "destroyed %lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
                        .count()));
        } else if (result == 0) {
            // Waits for an image of the full height, since smaller partial ones may come first.
            if (!listener.wait(h, std::chrono::seconds(120))) {
                std::printf("timeout\n");
                result = 1;
            } else {
                // With --events, the extra 300 ms leave time for further reports to be printed
                // before the drawing.
                std::this_thread::sleep_for(std::chrono::milliseconds(events ? 300 : 0));
                CKSMMemoryDevice device(w, h, depth);
                KSMPaletteEntry palette[256];
                probe_palette(palette);
                device.SetPalette(palette, true);
                KSMRect rect{0, 0, w, h};
                // The extents are the ones passed to SetView, and the rectangle covers the whole
                // device.
                error = renderer->Draw(&device, &rect, x0, y0, x1, y1);
                if (!error.Success())
                    result = 1;
                FILE *out = std::fopen(argv[i + 4], "wb");
                // A file that can't be opened and a short write both give status 1, but only an
                // open file is closed.
                if (out == nullptr ||
                    std::fwrite(device.Pixels().pixels.data(), 1, device.Pixels().pixels.size(),
                                out) != device.Pixels().pixels.size())
                    result = 1;
                if (out != nullptr)
                    std::fclose(out);
            }
        }
        // The renderer goes first, while the file and the listener it was given still exist.
        delete renderer;
    }
    file->downcount();
    // Counted once the renderer is gone and the file released, so their threads should no longer
    // appear.
    std::printf("tasks-left %d\n", tasks_beyond_main());
    return result;
}

} // namespace

// -1 when the command is not one of these.
int run_render_command(int argc, char **argv) {
    if (std::strcmp(argv[1], "render") == 0)
        return run_render(argc, argv);
    return -1;
}
