// Grid files of datum changes are outside input: NTv2 grid-shift files with their index, and
// the library's own coefficient grids. An input is a little-endian 16-bit length n, then n
// bytes of the grid file, then the index file; the grid is opened as a list and interpolated
// at points derived from its own header and index, in both directions.

#include "kestrum/geo/datum.h"
#include "kestrum/platform/threads.h"
#include "scratch_directory.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string dir;

void write_all(const std::string &path, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

double get_f64(const uint8_t *p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void probe(const GdtGridChange &fwd, const GdtGridChange &inv, double lon, double lat) {
    if (!std::isfinite(lon) || !std::isfinite(lat))
        return;
    const GdtEllipsoid ell{6378137.0, 0.0818191908426215, 0};
    double lo, la, h;
    gdt_grid_gd_to_gd(&fwd, &ell, &ell, lon, lat, 0, &lo, &la, &h);
    gdt_grid_gd_to_gd(&inv, &ell, &ell, lon, lat, 0, &lo, &la, &h);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    dir = fuzz_files::scratch_directory("ntv2_fuzz_", std::getenv("KSMTMP"));
    // The grid directory is the geodetic data directory, fixed at its first use.
    setenv("GDT_DATA_PATH", dir.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    const size_t n = std::min<size_t>(data[0] | data[1] << 8, size - 2);
    const uint8_t *grid = data + 2;
    const uint8_t *index = grid + n;
    const size_t index_size = size - 2 - n;
    write_all(dir + "/f.gsb", grid, n);
    write_all(dir + "/f.ind", index, index_size);

    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    GridFileList *list = grid_access_init("f.gsb  f.gsb");
    if (!list)
        return 0;
    grid_access_set_current_id(list);
    const int ncoef = grid_access_inq_num_coeffs();
    const GdtGridChange fwd{list, 0, ncoef}, inv{list, 1, ncoef};
    const double sec = M_PI / 180 / 3600;
    if (ncoef == 2) {
        // Corners, edges and centre of the first sub-grids, from the index's bounds.
        for (size_t r = 0; r < 4 && (r + 1) * 160 <= index_size; ++r) {
            const uint8_t *b = index + r * 160 + 35;
            const double s = get_f64(b), nn = get_f64(b + 8), e = get_f64(b + 16),
                         w = get_f64(b + 24);
            for (double lat : {s, nn, (s + nn) / 2})
                for (double lon : {e, w, (e + w) / 2})
                    probe(fwd, inv, -lon * sec, lat * sec);
        }
    } else if (n >= 48) {
        const double x0 = get_f64(grid + 8), y0 = get_f64(grid + 16), dx = get_f64(grid + 24),
                     dy = get_f64(grid + 32);
        for (double fx : {0.0, 0.5, 1.5})
            for (double fy : {0.0, 0.5, 2.5})
                probe(fwd, inv, x0 + fx * dx, y0 + fy * dy);
    }
    probe(fwd, inv, 0.3, 0.2);
    grid_access_close(list);
    return 0;
}
