// Opening an algorithm for output into a file, as values or as 24-bit colour.

#include "kestrum/algorithms/alg_output.h"

#include "kestrum/algorithms/alg_extents.h"
#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/util/convtype.h"

#include <cstring>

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

double alg_output_default_null(int32_t cell_type) {
    double most = 0, least = 0;
    get_celltype_max_min(cell_type, &most, &least);
    const bool is_unsigned = cell_type == CellType_Unsigned8BitInteger ||
                             cell_type == CellType_Unsigned16BitInteger ||
                             cell_type == CellType_Unsigned32BitInteger;
    return is_unsigned ? most : least;
}

int alg_output_fill_nulls(void *line, int32_t cell_type, int32_t cells, const RasterLineSeg *valid,
                          double null_value) {
    const int size = celltypesize(cell_type);
    if (line == nullptr || size <= 0 || cells <= 0)
        return 0;
    unsigned char value[8] = {};
    convtype1(&null_value, CellType_IEEE8ByteReal, value, cell_type);
    auto *cell = static_cast<unsigned char *>(line);
    int filled = 0;
    int32_t next = 0; // the first cell not yet looked at
    auto fill = [&](int32_t to) {
        for (; next < to && next < cells; ++next) {
            memcpy(cell + static_cast<size_t>(next) * static_cast<size_t>(size), value,
                   static_cast<size_t>(size));
            filled = 1;
        }
    };
    for (const RasterLineSeg *s = valid; s != nullptr; s = s->next) {
        fill(s->start_cell);
        if (s->end_cell + 1 > next)
            next = s->end_cell + 1;
    }
    fill(cells);
    return filled;
}

} // extern "C"
