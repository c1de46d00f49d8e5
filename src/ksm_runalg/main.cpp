// ksm_runalg: runs algorithms through the processing engine, each into a PPM image (an image
// surface, as packed red, green and blue pixels) or a dataset (a DATASET surface, as values),
// and says where it wrote each and how long it took. The suite's main program takes this job
// over when it exists.
//   usage: ksm_runalg ALGORITHM OUTPUT [ALGORITHM OUTPUT ...]
//   OUTPUT ending in ".ppm" is an image; ending in ".kss" a dataset (its data file beside it, the
//   header's name without ".kss").
#include "kestrum/algorithms/alg_extents.h"
#include "kestrum/engine/output_header.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/raster.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/convtype.h"
#include "kestrum/util/numbers.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The output size from the algorithm's width and the aspect of its extent.
void size_output(Algorithm *a) {
    const double across = std::fabs(a->BottomRightCorner.x - a->TopLeftCorner.x);
    const double down = std::fabs(a->BottomRightCorner.y - a->TopLeftCorner.y);
    const int32_t width = a->OutputWidth > 0 ? a->OutputWidth : 512;
    const auto height =
        static_cast<int32_t>(across > 0 ? std::lround(width * down / across) : width);
    ksm_rethink_alg(a, width, height > 0 ? height : 1, 96, 96);
    // The whole output is the canvas.
    a->CanvasWidth = a->OutputWidth;
    a->CanvasHeight = a->OutputHeight;
}

int fail(const std::string &what, const char *detail) {
    std::fprintf(ksm_ReturnStdErr(), "%s: %s\n%s\n", progname, what.c_str(), detail ? detail : "");
    return 1;
}

int to_ppm(Algorithm *a, const std::string &out) {
    a->Colour24Flag = 1; // packed red, green and blue, not palette indices
    char *error = nullptr;
    VDataset *vds = vds_open_alg_rgbh(a, &error);
    if (vds == nullptr) {
        const std::string text = error ? error : "";
        safe_free(error);
        return fail("cannot open the algorithm", text.c_str());
    }
    const int32_t cells = a->OutputWidth, lines = a->OutputHeight;
    std::vector<uint32_t> line(static_cast<size_t>(cells));
    std::vector<unsigned char> rgb(static_cast<size_t>(cells) * 3);
    FILE *f = std::fopen(out.c_str(), "wb");
    if (f == nullptr) {
        vds_close(&vds);
        return fail("cannot write " + out, std::strerror(errno));
    }
    std::fprintf(f, "P6\n%d %d\n255\n", static_cast<int>(cells), static_cast<int>(lines));
    void *buffers[] = {line.data()};
    int rc = 0, count = 0;
    while ((rc = vds_read(vds, buffers, nullptr, 0)) == 0 && count < lines) {
        for (int32_t i = 0; i < cells; ++i) {
            const uint32_t p = line[static_cast<size_t>(i)];
            rgb[3 * i] = static_cast<unsigned char>(p >> 16);
            rgb[3 * i + 1] = static_cast<unsigned char>(p >> 8);
            rgb[3 * i + 2] = static_cast<unsigned char>(p);
        }
        std::fwrite(rgb.data(), 1, rgb.size(), f);
        ++count;
    }
    const bool ok = rc != 1 && count == lines && std::fclose(f) == 0;
    const std::string text = rc == 1 ? vds_error_text(vds) : "";
    vds_close(&vds);
    return ok ? 0 : fail("cannot read the algorithm", text.c_str());
}

int to_dataset(Algorithm *a, const std::string &out) {
    safe_free(a->OutputFile);
    a->OutputFile = strsave(out.c_str());
    char *error = nullptr;
    VDataset *vds = vds_open_alg_tods(a, &error, nullptr, nullptr);
    if (vds == nullptr) {
        const std::string text = error ? error : "";
        safe_free(error);
        return fail("cannot open the algorithm", text.c_str());
    }
    DatasetHeader *h = nullptr;
    if (PE_setup_output_dsh(vds, &h, &error) == 0) {
        const std::string text = error ? error : "";
        safe_free(error);
        vds_close(&vds);
        return fail("cannot set up the header of " + out, text.c_str());
    }
    const int32_t cells = a->OutputWidth, lines = a->OutputHeight;
    const int32_t band_count = h->rasterinfo.NrOfBands;
    RasterHandle raster{};
    int rc = eow_raster(&raster, h);
    const size_t bytes = static_cast<size_t>(cells) * celltypesize(a->OutputType);
    std::vector<std::vector<unsigned char>> store(static_cast<size_t>(band_count),
                                                  std::vector<unsigned char>(bytes));
    std::vector<void *> buffers;
    for (auto &b : store)
        buffers.push_back(b.data());
    int count = 0, read = 0;
    while (rc == 0 && count < lines && (read = vds_read(vds, buffers.data(), nullptr, 0)) == 0) {
        rc = ep_raster(&raster, buffers.data(), 1);
        ++count;
    }
    const std::string text = read == 1 ? vds_error_text(vds) : rc != 0 ? KSS_error_text() : "";
    vds_close(&vds);
    if (ec_raster(&raster) != 0 && rc == 0)
        rc = 1;
    if (rc == 0 && read == 0 && count == lines)
        rc = ep_dshdr(h, out.c_str());
    else
        rc = 1;
    ef_dshdr(h);
    return rc == 0 ? 0 : fail("cannot write " + out, text.c_str());
}

} // namespace

int main(int argc, char **argv) {
    progname = argc > 0 ? argv[0] : "ksm_runalg";
    if (argc < 3 || argc % 2 != 1) {
        std::fprintf(ksm_ReturnStdErr(), "usage: %s ALGORITHM OUTPUT.ppm|OUTPUT.kss ...\n",
                     progname);
        return 2;
    }
    PE_initialise(progname);
    int status = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string path = argv[i], out = argv[i + 1];
        const auto start = std::chrono::steady_clock::now();
        Algorithm *a = nullptr;
        if (eg_algorithm_with_transients(&a, path.c_str()) != 0) {
            status |= fail("cannot read " + path, KSS_error_text());
            continue;
        }
        size_output(a);
        const int rc = out.ends_with(".ppm") ? to_ppm(a, out) : to_dataset(a, out);
        ef_algorithm(a);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (rc == 0)
            ksm_printf("%s -> %s (%.1f ms)\n", path.c_str(), out.c_str(), ms);
        status |= rc;
    }
    return status;
}
