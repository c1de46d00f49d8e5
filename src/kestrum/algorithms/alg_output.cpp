// Opening an algorithm for output into a file, as values or as 24-bit colour.

#include "kestrum/algorithms/alg_output.h"

#include "kestrum/algorithms/alg_extents.h"
#include "kestrum/algorithms/layer_setup.h"

extern "C" {

VDataset *alg_open_for_output(Algorithm *a, int output_mode, int32_t width, int32_t height,
                              double dpi_across, double dpi_down, char **error) {
    if (output_mode == 3) {
        a->Colour24Flag = 0;
        ksm_rethink_alg(a, width, height, dpi_across, dpi_down);
        return vds_open_alg_tods(a, error, nullptr, nullptr);
    }
    a->Colour24Flag = 1;
    a->CalcHistograms = 0;
    setup_color24(a);
    ksm_rethink_alg(a, width, height, dpi_across, dpi_down);
    return vds_open_alg_rgbh(a, error);
}

} // extern "C"
