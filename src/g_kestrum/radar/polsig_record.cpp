// The signature computation: the radar library's co- or cross-polarised signature of a pixel or
// window, normalised to levels 0 to 255 in the height buffer.

#include "polsig_record.h"

#include "radar/radar.h"

#include "kestrum/platform/memory.h"

#include <cmath>
#include <cstring>

const double reference_signature_matrix[16] = {
    108.25,     5.966535,  -10.738421, 21.047306,  5.966535,  90.350394, 12.409588,  -0.966458,
    -10.738421, 12.409588, -44.322835, -69.893701, 21.047306, -0.966458, -69.893701, 62.222441};

namespace {

bool g_oriented = false;

const float kR0[9] = {0.939015f, 0.340741f, -0.04633f,  -0.09061f, 0.375138f,
                      0.92253f,  0.331724f, -0.862071f, 0.383135f};

} // namespace

polsig_record *polsig_create_record() {
    auto *r = static_cast<polsig_record *>(malloc_or_die(sizeof(polsig_record)));
    std::memset(r, 0, sizeof *r);
    r->co_sig = static_cast<double *>(malloc_or_die(961 * sizeof(double)));
    r->cross_sig = static_cast<double *>(malloc_or_die(961 * sizeof(double)));
    std::memset(r->co_sig, 0, 961 * sizeof(double));
    std::memset(r->cross_sig, 0, 961 * sizeof(double));
    r->point_size = 2;
    r->scale = 2.0f / 3.0f;
    for (float &l : r->light)
        l = 0.57735f;
    return r;
}

int polsig_compute_signature(polsig_record *r, int grid_x, int grid_y, uint32_t *heights,
                             int *x_min, int *x_max, int *y_min, int *y_max, int *z_min,
                             int *z_max) {
    *x_min = 0;
    *x_max = grid_x - 1;
    *y_min = 0;
    *y_max = grid_y - 1;
    *z_min = 0;
    *z_max = 255;
    if (!g_oriented) {
        // base = R0 . T, T translating by (-grid_x / 2, -grid_y / 2, 0).
        const float tx = -grid_x / 2.0f, ty = -grid_y / 2.0f;
        std::memset(r->base, 0, sizeof r->base);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                r->base[i * 4 + j] = kR0[i * 3 + j];
            r->base[i * 4 + 3] = kR0[i * 3] * tx + kR0[i * 3 + 1] * ty;
        }
        r->base[15] = 1.0f;
        g_oriented = true;
    }
    const char *file = r->file_name ? r->file_name : "";
    int rc;
    if (r->window_size < 2) {
        rc = polsig(file, r->cell, r->line, 6, 3, r->co_sig, r->cross_sig);
    } else {
        const int half = r->window_size / 2;
        rc = polsigw(file, r->cell - half, r->line - half, r->window_size, r->window_size, 6, 3,
                     r->co_sig, r->cross_sig);
    }
    if (rc != 0)
        getsig(r->co_sig, r->cross_sig, 6, 3, reference_signature_matrix);
    const double *sig = r->sig_type == 0 ? r->co_sig : r->cross_sig;
    const int n = grid_x * grid_y;
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (int k = 0; k < n; ++k) {
        lo = std::fmin(lo, sig[k]);
        hi = std::fmax(hi, sig[k]);
    }
    const double range = hi - lo;
    for (int j = 0; j < grid_y; ++j)
        for (int i = 0; i < grid_x; ++i) {
            const double v = sig[j * grid_x + i];
            // A level that is a whole number but for the last bits of the arithmetic is that
            // number, so that a symmetric signature's equal values get equal levels.
            double level = range > 0 && std::isfinite(range) ? (v - lo) / range * 255 + 1e-9 : 0;
            // Not a number never reaches the cast.
            if (!(level >= 0))
                level = 0;
            if (level > 255)
                level = 255;
            heights[(grid_y - 1 - j) * grid_x + i] =
                (static_cast<uint32_t>(static_cast<int>(level)) << 24) | 0x646464u;
        }
    return rc != 0 ? 1 : 0;
}
