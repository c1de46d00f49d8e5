// ksmde_snap <alg> <width> <height> <out.ppm> [--qt] [--show] [--depth N] [--log file] [--links]
//
// Opens the algorithm in a canvas of width x height drawn by the roam_memory driver (at the
// forced depth, 32 unless --depth says otherwise) or, with --qt, by roam_qt on Qt's platform;
// polls the window until its drawing has settled; writes the canvas as a binary PPM image and
// every callback of the engine as a line "cb <id>" ("cb 7 <code>" for errors, whose text goes to
// the standard error). With --show the canvas is also shown in a frameless window at the
// screen's top-left, which stays until the program is ended (or for a minute). With --links the
// window draws the algorithm's PostScript layers as well, through the link runner, and the
// drawing has settled only once they are drawn.

#include "ksmde/canvas.h"
#include "ksmde/roam.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/vector/font_configuration.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

FILE *g_log = stdout;
std::vector<std::pair<void (*)(void *), void *>> g_posted;
volatile std::sig_atomic_t g_end = 0;

void log_cb(int id) {
    fprintf(g_log, "cb %d\n", id);
    fflush(g_log);
}
void cb0(KSMroam_info *) {
    log_cb(0);
}
void cb1(KSMroam_info *) {
    log_cb(1);
}
void cb2(KSMroam_info *, const Dscoord *, const Dscoord *) {
    log_cb(2);
}
void cb3(KSMroam_info *) {
    log_cb(3);
}
void cb4(KSMroam_info *) {
    log_cb(4);
}
void cb5(KSMroam_info *) {
    log_cb(5);
}
void cb6(void (*function)(void *), void *data) {
    log_cb(6);
    g_posted.emplace_back(function, data);
}
void cb7(int code, KSMroam_info *, const char *text, long) {
    fprintf(g_log, "cb 7 %d\n", code);
    fflush(g_log);
    fprintf(stderr, "ksmde_snap: error %d: %s\n", code, text != nullptr ? text : "");
}
void *cb8(KSMroam_info *) {
    log_cb(8);
    return nullptr;
}
void cb9(KSMroam_info *, int) {
    log_cb(9);
}

template <typename F> KSMroam_callback as_cb(F f) {
    return reinterpret_cast<KSMroam_callback>(f);
}

class CanvasWindow : public QRasterWindow {
  public:
    explicit CanvasWindow(const QImage *image) : image_(image) {}

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.drawImage(0, 0, *image_);
    }

  private:
    const QImage *image_;
};

void show_rect(KSMcanvas *canvas, int x, int y, int width, int height) {
    if (auto *w = static_cast<CanvasWindow *>(canvas->host_data))
        w->update(QRect(x, y, width, height));
}

bool write_ppm(const QImage &image, const char *path) {
    FILE *f = fopen(path, "wb");
    if (f == nullptr)
        return false;
    fprintf(f, "P6\n%d %d\n255\n", image.width(), image.height());
    std::vector<unsigned char> row(static_cast<size_t>(image.width()) * 3);
    for (int y = 0; y < image.height(); y++) {
        for (int x = 0; x < image.width(); x++) {
            const QRgb p = image.pixel(x, y);
            row[x * 3] = static_cast<unsigned char>(qRed(p));
            row[x * 3 + 1] = static_cast<unsigned char>(qGreen(p));
            row[x * 3 + 2] = static_cast<unsigned char>(qBlue(p));
        }
        fwrite(row.data(), 1, row.size(), f);
    }
    return fclose(f) == 0;
}

int usage() {
    fprintf(stderr, "usage: ksmde_snap <alg> <width> <height> <out.ppm> [--qt] [--show] "
                    "[--depth N] [--log file] [--links]\n");
    return 2;
}

// Whether the window has work in hand: queued or finished tiles not yet collected.
bool has_work(KSMroam_info *r) {
    KSMroam_lock(r);
    const bool work = r->queues[0].count + r->queues[1].count + r->queues[2].count +
                          r->finished.count + r->dropped.count >
                      0;
    KSMroam_unlock(r);
    return work;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 5)
        return usage();
    const char *alg_path = argv[1];
    const int width = atoi(argv[2]), height = atoi(argv[3]);
    const char *out = argv[4];
    bool qt = false, show = false;
    int depth = 32;
    for (int i = 5; i < argc; i++) {
        if (strcmp(argv[i], "--qt") == 0)
            qt = true;
        else if (strcmp(argv[i], "--show") == 0)
            show = true;
        else if (strcmp(argv[i], "--links") == 0)
            KSMroam_enable(ROAM_FEATURE_DLINKS); // the PostScript layers too, as image windows
        else if (strcmp(argv[i], "--depth") == 0 && i + 1 < argc)
            depth = atoi(argv[++i]);
        else if (strcmp(argv[i], "--log") == 0 && i + 1 < argc) {
            g_log = fopen(argv[++i], "w");
            if (g_log == nullptr) {
                perror(argv[i]);
                return 1;
            }
        } else
            return usage();
    }
    if (width < 1 || height < 1)
        return usage();
    std::unique_ptr<QGuiApplication> app;
    if (qt || show) {
        kestrum::load_font_configuration();
        app = std::make_unique<QGuiApplication>(argc, argv);
    }

    Algorithm *alg = nullptr;
    if (eg_algorithm(&alg, alg_path) != 0 || alg == nullptr) {
        fprintf(stderr, "ksmde_snap: cannot read algorithm %s\n", alg_path);
        ef_algorithm(alg); // a failed read leaves what it read
        return 1;
    }
    const KSMroam_callback cbs[ROAMCB_COUNT] = {as_cb(cb0), as_cb(cb1), as_cb(cb2), as_cb(cb3),
                                                as_cb(cb4), as_cb(cb5), as_cb(cb6), as_cb(cb7),
                                                as_cb(cb8), as_cb(cb9)};
    for (int id = 0; id < ROAMCB_COUNT; id++)
        KSMroam_register_callback(id, cbs[id]);

    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    KSMcanvas canvas{};
    canvas.driver = qt ? "roam_qt" : "roam_memory";
    canvas.depth = depth;
    canvas.id = 1;
    canvas.image = &image;
    canvas.show = show_rect;
    std::unique_ptr<CanvasWindow> window;
    if (show) {
        window = std::make_unique<CanvasWindow>(&image);
        window->setFlags(Qt::Window | Qt::FramelessWindowHint);
        window->setGeometry(0, 0, width, height);
        window->show();
        canvas.host_data = window.get();
    }

    KSMroam_info *r = KSMroam_create_info(&canvas, 0, 0, 0, 0, width, height, alg);
    if (r == nullptr) {
        fprintf(stderr, "ksmde_snap: the window could not be made\n");
        ef_algorithm(alg);
        return 1;
    }
    // Poll until the drawing has settled: not busy, nothing in hand, for a few polls in a row.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int quiet = 0;
    while (quiet < 5 && std::chrono::steady_clock::now() < end) {
        KSMroam_poll(r);
        auto posted = std::move(g_posted);
        g_posted.clear();
        for (auto &p : posted)
            p.first(p.second);
        if (app)
            QGuiApplication::processEvents();
        quiet = !r->raster_busy && !has_work(r) && !r->links_running ? quiet + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(quiet > 0 ? 20 : 2));
    }
    // The link runner has drawn into the window's bitmap: the window shows it once exposed.
    if (KSMroam_is_enabled(ROAM_FEATURE_DLINKS)) {
        KSMroam_expose(r, 0, 0, width, height);
        for (int i = 0; i < 5; ++i) {
            KSMroam_poll(r);
            if (app)
                QGuiApplication::processEvents();
        }
    }
    int status = write_ppm(image, out) ? 0 : 1;
    if (status != 0)
        perror(out);
    if (show) {
        std::signal(SIGTERM, [](int) { g_end = 1; });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!g_end && std::chrono::steady_clock::now() < until) {
            QGuiApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    KSMroam_destroy_info(r);
    window.reset();
    ef_algorithm(alg);
    if (g_log != stdout)
        fclose(g_log);
    return status;
}
