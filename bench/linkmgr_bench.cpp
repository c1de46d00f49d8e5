// The link manager on a 2000 x 2000 strip of four layers of filled shapes (each drawn by
// dl_psfile3), against Ghostscript's library rendering the same prologue and PostScript four times
// at the same size in this process. The masks are compared first.
#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <ghostscript/iapi.h>
#include <ghostscript/ierrors.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Compares a program run as a child process with a library called in this one, and times them only
// if they paint the same cells. main sets g_dir first, then make_installation sets g_install and
// make_layers fills g_layers; run_manager and render depend on all of that. mask_agreement then
// runs both sides once as a gate, and the two benchmark functions repeat the same calls under the
// timer.
constexpr int kSize = 2000;
std::string g_dir, g_install;
std::vector<std::string> g_layers;

// Keeps the real showpage under another name and makes showpage itself do nothing, so a page comes
// out only when render calls realshowpage. The translate works out to nothing here: 2000 - (2000 +
// 0) = 0 in y and 0 in x. The open dictionary and the gsave are closed by the text render appends.
std::string prologue() {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "/Kestrum_HE_dict 10000 dict def\nKestrum_HE_dict begin\n"
                  "/realshowpage /showpage load def\n/showpage {} def\n"
                  "/WidthI %d def\n/HeightI %d def\n/dpiX  72 def\n/dpiY  72 def\n"
                  "/from72pt { 72 72 div mul } def\n/fromdevpt { 72 72 div mul } def\n"
                  "/StripX 0 def\n/StripY 0 def\n/StripWidth %d def\n/StripHeight %d def\n"
                  "0 neg\n%d %d 0 add sub neg\ntranslate\ngsave\n",
                  kSize, kSize, kSize, kSize, kSize, kSize);
    return text;
}

void write(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Four layers of filled rectangles and discs in colours of their own.
void make_layers() {
    for (int l = 0; l < 4; ++l) {
        std::string ps;
        char t[256];
        for (int i = 0; i < 60; ++i) {
            // Layer 1, shape 2 lands at x = 662 + 97 = 759, y = 346 + 211 = 557 and, being even,
            // is a rectangle of 46 x 34.
            const int x = (i * 331 + l * 97) % 1800, y = (i * 173 + l * 211) % 1800;
            // Red runs from 0.2 to 0.8 over the layers, so no shape is white; mask_agreement
            // relies on this to tell painted cells from the page.
            std::snprintf(t, sizeof t, "%.3f %.3f %.3f setrgbcolor\n", (l + 1) * 0.2, (i % 5) * 0.2,
                          0.9 - l * 0.2);
            ps += t;
            if (i % 2 == 0)
                std::snprintf(t, sizeof t, "%d %d %d %d rectfill\n", x, y, 40 + i * 3, 30 + i * 2);
            else
                std::snprintf(t, sizeof t, "newpath %d %d %d 0 360 arc fill\n", x + 60, y + 60,
                              20 + i * 2);
            ps += t;
        }
        g_layers.push_back(g_dir + "/layer" + std::to_string(l) + ".ps");
        write(g_layers.back(), ps);
    }
}

// An installation of links to the benchmark's installation whose menu declares dl_psfile3.
void make_installation() {
    g_install = g_dir + "/inst";
    // cp -as rebuilds the directories and links the files. The link to the menu must go before the
    // new one is written: opening it for writing would follow the link and overwrite the menu of
    // the real installation. KESTRUM has to be set by now, since the string is built straight from
    // getenv.
    const std::string cmd = "cp -as '" + std::string(std::getenv("KESTRUM")) + "' '" + g_install +
                            "' && rm -f '" + g_install + "/config/dynamiclinks.ksm'";
    if (std::system(cmd.c_str()) != 0)
        std::abort();
    write(g_install + "/config/dynamiclinks.ksm",
          "\"Bench\" \"Bench\" dl_psfile3 TRUECOLOUR \".ps\" \"\" - \"\"\n");
}

// Runs the installed manager, one of the installation's private programs, on the whole image as
// one strip; its output.
std::string run_manager() {
    // One line for each layer in g_layers order, closed by FINISHED; the command below feeds the
    // file to the manager's standard input.
    std::string input;
    for (const std::string &l : g_layers)
        input += "\"dl_psfile3\" TRUECOLOUR 255:0:0 \"RAW\" \"" + l + "\" \"\"\n";
    input += "FINISHED\n";
    write(g_dir + "/input.txt", input);
    const std::string size = std::to_string(kSize);
    const std::string cmd = "env KESTRUM='" + g_install + "' '" + g_install +
                            "/bin/linux/private/dl_manager' RAW RAW RAW METERS 0 0 0 " + size +
                            " " + size + " " + size + " " + size + " " + size + " " + size +
                            " 0 0 72 72 24 ' ' 1 < '" + g_dir + "/input.txt'";
    // KESTRUM is changed for the child alone, through env. The pipe is read to its end before
    // pclose, so the child is not held up on a full pipe, and the bytes are appended by count
    // because the raw output may hold zeros.
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    std::vector<char> buffer(1 << 20);
    size_t n;
    while (p != nullptr && (n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0)
        out.append(buffer.data(), n);
    // A failed start or a non-zero exit gives an empty string, which the callers detect by size: a
    // good run is 2000 * 2000 * 4 = 16000000 bytes.
    if (p == nullptr || pclose(p) != 0)
        out.clear();
    return out;
}

// Ghostscript's library renders the prologue and one layer into a PPM file.
bool render(const std::string &layer, const std::string &ppm) {
    const std::string page = g_dir + "/page.ps";
    std::FILE *f = std::fopen(layer.c_str(), "rb");
    std::string body;
    char piece[65536];
    size_t n;
    while (f != nullptr && (n = std::fread(piece, 1, sizeof piece, f)) > 0)
        body.append(piece, n);
    if (f != nullptr)
        std::fclose(f);
    // The same page.ps is rewritten on each call, so two renders must not overlap.
    write(page, prologue() + body + "\ngrestore\nrealshowpage\nend\n");
    void *gs = nullptr;
    if (gsapi_new_instance(&gs, nullptr) < 0)
        return false;
    gsapi_set_arg_encoding(gs, GS_ARG_ENCODING_UTF8);
    const std::string geometry = "-g" + std::to_string(kSize) + "x" + std::to_string(kSize);
    const std::string output = "-sOutputFile=" + ppm;
    // At 72 dpi one PostScript unit is one pixel, so the -g size matches the strip. The count of
    // 10 passed below has to follow this list, and geometry and output must outlive the call since
    // only their pointers are stored.
    const char *argv[] = {
        "bench",           "-q",   "-dSAFER",        "-dBATCH",      "-dNOPAUSE",
        "-sDEVICE=ppmraw", "-r72", geometry.c_str(), output.c_str(), page.c_str()};
    int rc = gsapi_init_with_args(gs, 10, const_cast<char **>(argv));
    // gsapi_exit is called even after a failed start, and before the instance is deleted.
    const int rc2 = gsapi_exit(gs);
    gsapi_delete_instance(gs);
    // With -dBATCH the interpreter quits after the page, so gs_error_Quit counts as success.
    return (rc == 0 || rc == gs_error_Quit) && rc2 == 0;
}

void BM_LinkManager(benchmark::State &state) {
    // Each pass includes starting the manager and reading its whole output through the pipe.
    for (auto _ : state)
        if (run_manager().size() != static_cast<size_t>(kSize) * kSize * 4)
            state.SkipWithError("dl_manager failed");
}

void BM_GhostscriptLibrary(benchmark::State &state) {
    for (auto _ : state)
        for (size_t l = 0; l < g_layers.size(); ++l)
            if (!render(g_layers[l], g_dir + "/anchor" + std::to_string(l) + ".ppm"))
                state.SkipWithError("gsapi failed");
}

// The share of cells whose mask agrees with the union of Ghostscript's painted cells.
double mask_agreement() {
    const std::string ours = run_manager();
    if (ours.size() != static_cast<size_t>(kSize) * kSize * 4)
        return 0;
    // One flag a cell, shared by all layers: a cell painted by any of them stays 1, which builds
    // the union.
    std::vector<char> painted(static_cast<size_t>(kSize) * kSize, 0);
    for (size_t l = 0; l < g_layers.size(); ++l) {
        const std::string ppm = g_dir + "/mask" + std::to_string(l) + ".ppm";
        if (!render(g_layers[l], ppm))
            return 0;
        const std::string data = kestrum_bench::file_contents(ppm);
        const size_t pixels = static_cast<size_t>(kSize) * kSize * 3;
        if (data.size() < pixels)
            return 0;
        // Counting 12000000 bytes back from the end finds the pixels without parsing the PPM
        // header, whatever its length.
        const char *px = data.data() + data.size() - pixels;
        for (size_t i = 0; i < painted.size(); ++i)
            if (static_cast<unsigned char>(px[3 * i]) != 255 ||
                static_cast<unsigned char>(px[3 * i + 1]) != 255 ||
                static_cast<unsigned char>(px[3 * i + 2]) != 255)
                painted[i] = 1;
    }
    size_t same = 0;
    for (int r = 0; r < kSize; ++r)
        for (int c = 0; c < kSize; ++c)
            same += (ours[static_cast<size_t>(r) * kSize * 4 + c] != 0) ==
                    (painted[static_cast<size_t>(r) * kSize + c] != 0);
    return static_cast<double>(same) / (static_cast<double>(kSize) * kSize);
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (!kestrum_bench::use_installation_beside_benchmark())
        return 1;
    g_dir = kestrum_bench::scratch_directory("linkmgr_bench");
    make_installation();
    make_layers();
    const double agreement = mask_agreement();
    std::printf("masks agree in %.3f %% of the cells\n", agreement * 100);
    // Up to 4000 of the 4000000 cells may differ. A failed run on either side makes mask_agreement
    // return 0 and ends here too.
    if (agreement < 0.999) {
        std::printf("the masks differ: no timing\n");
        std::filesystem::remove_all(g_dir);
        return 1;
    }
    // Registered only once the masks have passed; print_ratio below looks the results up by these
    // names.
    benchmark::RegisterBenchmark("dl_manager", BM_LinkManager)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("gsapi", BM_GhostscriptLibrary)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("gs", "gsapi", "dl_manager");
    benchmark::Shutdown();
    // remove_all deletes symbolic links without following them, so the installation they point to
    // is left intact.
    std::filesystem::remove_all(g_dir);
    return 0;
}
