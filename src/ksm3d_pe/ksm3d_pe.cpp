// The off-screen 3-D renderer's entry points without a renderer.

#include "ksm3d_pe/ksm3d_pe.h"

#include "kestrum/platform/error_codes.h"

#include <atomic>

namespace {
std::atomic<ksm3d_status_func> status_func{nullptr};
} // namespace

extern "C" {

void KSM3d_init_pe(void) {}

void ksm3d_init_pe(void) {}

ksm3d_status_func ksm3d_pe_set_status_func(ksm3d_status_func func) {
    return status_func.exchange(func);
}

int ksm3d_calc_alg_output_size(Algorithm *, DatasetHeader *, double *width, double *height) {
    if (width != nullptr)
        *width = 0.0;
    if (height != nullptr)
        *height = 0.0;
    return kss_error::error_message("No 3-D renderer is available to draw this 3-D view");
}

} // extern "C"
