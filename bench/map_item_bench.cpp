// Twenty map items (scale bars, north arrows and easting/northing grids) drawn one after another
// through the PostScript interpreter into a 1920 x 1080 off-screen image window, from the
// interpreter's start to the last item's end, against Ghostscript's library rendering the same
// prologue and item PostScript at the same size, a cell a unit, in the same process from a new
// instance. The window's picture is compared first: the cells Ghostscript paints laid over the
// picture before the items must equal the window's after them on at least 99 % of the cells.
// Also timed: the items drawn again by the running interpreter (a repaint) against a kept
// instance drawing the page again. Prints "ratio gs/ours = X" of the first drawing.
#include "annot_state.h"
#include "bench_support.h"
#include "canvas.h"
#include "current_window.h"
#include "loadalg.h"
#include "ps_item.h"
#include "records.h"
#include "startup.h"

#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/postscript/gs_control.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_object.h"
#include "ksmde/driver.h"
#include "ksmde/roam.h"
#include "rovuzu/rovuzu.h"

#include <ghostscript/iapi.h>
#include <ghostscript/ierrors.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kItems = 20, kRuns = 5;

std::string work;

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

[[noreturn]] void fail(const char *why) {
    fflush(stdout);
    fprintf(stderr, "map_item_bench: %s\n", why);
    fflush(stderr);
    _Exit(1);
}

// A 192 x 108 ramp of 10 m cells in UTM zone 55 north, shown in pseudocolour at 1920 x 1080.
void write_data() {
    std::vector<uint8_t> cells(192 * 108);
    for (int y = 0; y < 108; y++)
        for (int x = 0; x < 192; x++)
            cells[static_cast<size_t>(y) * 192 + x] = static_cast<uint8_t>((x + 2 * y) % 256);
    FILE *f = fopen((work + "/ramp").c_str(), "wb");
    if (!f || fwrite(cells.data(), 1, cells.size(), f) != cells.size() || fclose(f) != 0)
        fail("cannot write the raster");
    const std::string space = "\tCoordinateSpace Begin\n\t\tDatum\t= \"WGS84\"\n\t\tProjection\t= "
                              "\"NUTM55\"\n\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n";
    const std::string header =
        "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
        "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tDataFile\t= \"" +
        work + "/ramp\"\n" + space +
        "\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n\t\tCellInfo Begin\n"
        "\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n\t\tCellInfo End\n"
        "\t\tNrOfLines\t= 108\n\t\tNrOfCellsPerLine\t= 192\n\t\tRegistrationCoord Begin\n"
        "\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n\t\tRegistrationCoord End\n"
        "\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n";
    const std::string alg =
        "Algorithm Begin\n\tVersion\t= \"7.1\"\n\tName\t= \"ramp\"\n" + space +
        "\tTopLeftCorner Begin\n\t\tEastings\t= 500000\n\t\tNorthings\t= 6000000\n"
        "\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tEastings\t= 501920\n"
        "\t\tNorthings\t= 5998920\n\tBottomRightCorner End\n\tOutputWidth\t= 1920\n"
        "\tSurface Begin\n\t\tName\t= \"ramp\"\n\t\tColorMode\t= PSEUDO\n\t\tStream Begin\n"
        "\t\t\tType\t= Pseudo\n\t\t\tDataset\t= \"ramp.kss\"\n\t\t\tStreamInput Begin\n"
        "\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n\t\t\tFormula Begin\n"
        "\t\t\t\tFormula\t= \"I1\"\n\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n"
        "\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n"
        "\t\tStream End\n\tSurface End\nAlgorithm End\n";
    for (const auto &[name, text] : {std::pair{"/ramp.kss", header}, std::pair{"/ramp.alg", alg}}) {
        FILE *t = fopen((work + name).c_str(), "w");
        if (!t || fwrite(text.data(), 1, text.size(), t) != text.size() || fclose(t) != 0)
            fail("cannot write the algorithm");
    }
}

bool busy(CanvasStruct *c) {
    KSMroam_info *r = c->roam_view;
    if (!r)
        return true;
    KSMroam_lock(r);
    const bool work = r->queues[0].count + r->queues[1].count + r->queues[2].count +
                          r->finished.count + r->dropped.count >
                      0;
    KSMroam_unlock(r);
    return work || r->raster_busy || c->busy != 0;
}

// Until the window's picture is complete.
void settle(CanvasStruct *c) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int quiet = 0; quiet < 5 && seconds_since(t0) < 120;) {
        veventProcessFor(50);
        veventFlushProcessing();
        quiet = busy(c) ? 0 : quiet + 1;
    }
}

// The items: five columns of four, each kind in turn, boxes in window cells (y upward).
std::vector<VectorObject *> make_items(AnnotDataStruct *s) {
    const struct {
        const char *rule;
        int width, height;
    } kinds[] = {{"Legends/ScaleBar", 320, 70},
                 {"Legends/NorthArrow", 120, 160},
                 {"Grids/ENLineGrid", 340, 230}};
    std::vector<VectorObject *> items;
    for (int i = 0; i < kItems; i++) {
        const auto &k = kinds[i % 3];
        const int x = (i % 5) * 384 + 20, y = (i / 5) * 270 + 20, w = k.width, h = k.height;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        VectorObject *o = nullptr;
        if (annot_point_convert(s, x, y, &x1, &y1, 1, 0) != 0 ||
            annot_point_convert(s, x + w, y + h, &x2, &y2, 1, 0) != 0 ||
            vs_map_box(&o, s->algorithm->coordspace.coordinate_type, x1, y1, x2, y2) != 0 || !o)
            fail("cannot make a map item");
        o->attrib = strsave((std::string("Name =  \"") + k.rule + "\"\n").c_str());
        v_add_obj(nullptr, s->last, o, &s->last, &s->first);
        items.push_back(o);
    }
    return items;
}

std::set<std::string> item_files() {
    std::set<std::string> names;
    char *dir = KSM_get_private_temp_dir();
    if (DIR *d = dir ? opendir(dir) : nullptr) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name).rfind("ksmgs", 0) == 0)
                names.insert(std::string(dir) + "/" + e->d_name);
        closedir(d);
    }
    safe_free(dir);
    return names;
}

// Our drawing of every item, from a fresh interpreter or with the canvas's running one (as a
// repaint of the window draws them); seconds.
double ours(CanvasStruct *c, AnnotDataStruct *s, const std::vector<VectorObject *> &items,
            bool fresh, std::vector<std::string> *postscript) {
    if (fresh)
        ps_item_kill_gs(c);
    const auto t0 = std::chrono::steady_clock::now();
    for (VectorObject *o : items) {
        const std::set<std::string> had = postscript ? item_files() : std::set<std::string>();
        if (ps_item_render(c, s->algorithm, s->layer, o) != 0)
            fail(KSS_error_text());
        if (!postscript)
            continue;
        for (const std::string &f : item_files())
            if (!had.count(f)) {
                postscript->push_back(kestrum_bench::file_contents(f));
                std::filesystem::remove(f);
            }
    }
    return seconds_since(t0);
}

// An instance of Ghostscript's library drawing pages of the window's size, a cell a unit.
struct Ghostscript {
    void *gs = nullptr;
    bool start(const std::string &output) {
        if (gsapi_new_instance(&gs, nullptr) < 0)
            return false;
        gsapi_set_arg_encoding(gs, GS_ARG_ENCODING_UTF8);
        const std::string size = "-g" + std::to_string(kWidth) + "x" + std::to_string(kHeight);
        const std::string file = "-sOutputFile=" + output;
        const char *args[] = {"gs",      "-q",         "-dSAFER",
                              "-dBATCH", "-dNOPAUSE",  "-sDEVICE=ppmraw",
                              "-r72",    size.c_str(), file.c_str()};
        return gsapi_init_with_args(gs, static_cast<int>(std::size(args)),
                                    const_cast<char **>(args)) == 0;
    }
    bool run(const std::string &program) {
        int exit_code = 0;
        const int code = gsapi_run_string(gs, program.c_str(), 0, &exit_code);
        return code >= 0 || code == gs_error_Quit;
    }
    bool stop() {
        const int end = gs ? gsapi_exit(gs) : 0;
        if (gs)
            gsapi_delete_instance(gs);
        gs = nullptr;
        return end >= 0;
    }
};

// The program drawn by a fresh instance; seconds, or -1.
double ghostscript_fresh(const std::string &program, const std::string &output) {
    const auto t0 = std::chrono::steady_clock::now();
    Ghostscript g;
    const bool ok = g.start(output) && g.run(program);
    if (!g.stop() || !ok)
        return -1;
    return seconds_since(t0);
}

std::vector<unsigned> picture(CanvasStruct *c) {
    std::vector<unsigned> pixels(static_cast<size_t>(c->width) * c->height);
    if (!canvas_read_pixels(c, pixels.data()))
        fail("cannot read the window's picture");
    return pixels;
}

// The share of cells where the window after the items equals the picture before them with the
// cells Ghostscript painted laid over it.
double agreement(const std::vector<unsigned> &before, const std::vector<unsigned> &after,
                 const std::string &ppm_path, long *painted) {
    const std::string ppm = kestrum_bench::file_contents(ppm_path);
    // "P6", width, height and 255, each followed by a line end, with comment lines between.
    std::string header;
    size_t pos = 0;
    for (int fields = 0; fields < 3 && pos < ppm.size();) {
        const size_t nl = ppm.find('\n', pos);
        const std::string line = ppm.substr(pos, nl - pos);
        pos = nl == std::string::npos ? ppm.size() : nl + 1;
        if (!line.empty() && line[0] != '#')
            header += line + " ", ++fields;
    }
    int w = 0, h = 0, max = 0;
    if (sscanf(header.c_str(), "P6 %d %d %d", &w, &h, &max) != 3 || w != kWidth || h != kHeight ||
        ppm.size() < pos + size_t{3} * w * h)
        fail("Ghostscript's picture is not a 1920 x 1080 PPM");
    const auto *rgb = reinterpret_cast<const uint8_t *>(ppm.data() + pos);
    long equal = 0;
    *painted = 0;
    for (size_t i = 0; i < before.size(); i++) {
        const uint8_t *p = rgb + 3 * i;
        unsigned want = before[i];
        if (p[0] != 255 || p[1] != 255 || p[2] != 255) {
            ++*painted;
            want = (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2];
        }
        equal += after[i] == want;
    }
    return static_cast<double>(equal) / static_cast<double>(before.size());
}

void run() {
    open_image_window_at(nullptr, 0, 0, kWidth, kHeight);
    load_file_into_window(nullptr, (work + "/ramp.alg").c_str(), 1, 0);
    Algorithm *a = current_dest ? current_dest->algorithm : nullptr;
    CanvasStruct *c = current_dest ? current_dest->canvas : nullptr;
    if (c)
        settle(c);
    Surface *surface = a ? (a->current_surface ? a->current_surface : a->surfaces) : nullptr;
    Stream *layer = nullptr;
    if (!c || c->width != kWidth || c->height != kHeight || !surface ||
        df_stream(&layer, Stream_DynamicLink) != 0 || !layer)
        fail("no 1920 x 1080 window");
    Stream **at = &surface->streams;
    while (*at)
        at = &(*at)->next;
    *at = layer;
    layer->TurnedOff = 0;
    KSS_setup_annot_stream(layer, a, 0, 0);
    a->current_layer = layer;
    annot_open(current_dest, -1, -1, 0);
    settle(c);
    AnnotDataStruct *s = annot_state_of(current_dest);
    if (!s)
        fail("no annotation");
    const std::vector<VectorObject *> items = make_items(s);

    // The pictures first: our window against Ghostscript's page over the same picture.
    KSMroam_info *view = c->roam_view;
    if (!view || !view->driver || !view->driver->repaint_area)
        fail("the window has no display engine view");
    const std::vector<unsigned> before = picture(c);
    std::vector<std::string> postscript;
    setenv("KSMGS_DONT_UNLINK", "1", 1);
    ours(c, s, items, true, &postscript);
    unsetenv("KSMGS_DONT_UNLINK");
    if (postscript.size() != items.size())
        fail("not one PostScript file an item");
    view->driver->repaint_area(view, 0, 0, c->width, c->height);
    const std::vector<unsigned> after = picture(c);
    const std::string prologue_path = work + "/prologue.ps";
    FILE *pf = fopen(prologue_path.c_str(), "w");
    if (!pf || ksmgs_send_gs_preview(fileno(pf), ps_item_info(c)) != 0 || fclose(pf) != 0)
        fail("cannot write the prologue");
    std::string page = kestrum_bench::file_contents(prologue_path);
    for (const std::string &item : postscript)
        page += item;
    page += "\nKSMGSshowpage\n";
    if (ghostscript_fresh(page, work + "/gs.ppm") < 0)
        fail("Ghostscript failed on the items");
    long painted = 0;
    const double share = agreement(before, after, work + "/gs.ppm", &painted);
    printf("cells painted by Ghostscript: %ld; window equal to its picture: %.4f\n", painted,
           share);
    if (painted < 20000 || share < 0.99)
        fail("the window's items differ from Ghostscript's");

    // The first drawing starts the interpreters: ours a program, Ghostscript's an instance.
    double first_ours = 1e300, first_gs = 1e300;
    for (int r = 0; r < kRuns; r++) {
        first_ours = std::min(first_ours, ours(c, s, items, true, nullptr));
        const double theirs = ghostscript_fresh(page, "/dev/null");
        if (theirs < 0)
            fail("Ghostscript failed on the items");
        first_gs = std::min(first_gs, theirs);
    }
    // A repaint draws them with the canvas's running interpreter; Ghostscript's instance draws
    // the page again, its prologue's definitions undone after each.
    Ghostscript kept;
    if (!kept.start("/dev/null"))
        fail("no Ghostscript instance");
    const std::string again = "save\n" + page + "end restore\n";
    double best_ours = 1e300, best_gs = 1e300;
    for (int r = 0; r < kRuns; r++) {
        const double mine = ours(c, s, items, false, nullptr);
        const auto t0 = std::chrono::steady_clock::now();
        if (!kept.run(again))
            fail("Ghostscript failed on the items");
        const double theirs = seconds_since(t0);
        printf("run %d: ours %.4f s, gs %.4f s\n", r + 1, mine, theirs);
        best_ours = std::min(best_ours, mine);
        best_gs = std::min(best_gs, theirs);
    }
    kept.stop();
    ps_item_kill_gs(c);
    printf("%d map items at %d x %d drawn again (a repaint): ours %.4f s, gs %.4f s (gs/ours "
           "%.3f)\n",
           kItems, kWidth, kHeight, best_ours, best_gs, best_gs / best_ours);
    printf("%d map items at %d x %d, interpreters started, prologue and items: ours %.4f s, gs "
           "%.4f s\n",
           kItems, kWidth, kHeight, first_ours, first_gs);
    printf("ratio gs/ours = %.3f\n", first_gs / first_ours);
    fflush(stdout);
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    _Exit(0);
}

} // namespace

int main(int argc, char **argv) {
    if (!kestrum_bench::use_installation_beside_benchmark())
        return 1;
    // The installation's interpreter.
    setenv("GSHOME", (std::string(getenv("KESTRUM")) + "/bin/linux/ghostscript").c_str(), 0);
    work = kestrum_bench::scratch_directory("map_item_bench");
    write_data();
    // An off-screen screen larger than the window (the plug-in's own is 800 x 600).
    const std::string screen = work + "/screen.json";
    FILE *f = fopen(screen.c_str(), "w");
    if (!f ||
        fputs("{\"screens\": [{\"name\": \"bench\", \"x\": 0, \"y\": 0, \"width\": 2560, "
              "\"height\": 1440, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n",
              f) < 0 ||
        fclose(f) != 0)
        fail("cannot write the screen's configuration");
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).c_str(), 1);
    ShellOptions options;
    options.probe = true;
    options.after_startup = &run;
    return shell_main(argc, argv, options);
}
