// The point extractor of raster datasets: every cell of the first band that "band=" lists
// becomes a point at the cell's centre with the cell's value as its height.

#include "kestrum/coords/conversion.h"
#include "kestrum/engine/band_list.h"
#include "kestrum/engine/mmvds.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "point_extractors/extractor_common.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace point_extractors;

namespace {

// The raster header of the source's file, in natural units: 0 or the error.
int raster_header(const KSMProjectgridlayerinputinfo *source, std::string &path,
                  DatasetHeader *&header) {
    return dataset_header(source, DataType_Raster, ".kss", path, header);
}

} // namespace

extern "C" {

int GetExtractorInfo(point_extractor *e) {
    return describe_extractor(e, "Kestrum Raster Dataset ", ".kss");
}

int CheckIsValidDataSource(KSMProjectgridlayerinputinfo *source) {
    return check_dataset_source(source, DataType_Raster, ".kss");
}

int InitDataSource(KSMProjectgridlayerinputinfo *source) {
    if (source == nullptr)
        return no_source();
    std::string path;
    DatasetHeader *header = nullptr;
    if (int rc = raster_header(source, path, header))
        return rc;
    take_coordspace(source, header);
    const RasterInfo &r = header->rasterinfo;
    Dscoord first{}, second{};
    // The extents run between the centres of the corner cells, where the points will lie, not
    // along the raster's outer edges. With 100 cells and 50 lines they go from cell position (0.5,
    // 0.5) to (99.5, 49.5).
    int rc = cvt_cell_to_coord(header, 0.5, 0.5, &first);
    if (rc == 0)
        rc = cvt_cell_to_coord(header, r.NrOfCellsPerLine - 0.5, r.NrOfLines - 0.5, &second);
    std::string band;
    // Each step runs only while rc is 0, so success and failure meet at the single ef_dshdr below.
    if (rc == 0)
        rc = required_label(source, "band=", band);
    ef_dshdr(header);
    if (rc)
        return rc;
    // Allocated only when the source has none, so a repeated call fills the existing extents
    // again.
    if (source->extents == nullptr)
        ea_extents(&source->extents);
    source->extents->TopLeftCorner = first;
    source->extents->BottomRightCorner = second;
    set_description(source, file_name(path) + ", Band: " + band);
    return 0;
}

int OpenDataSource(KSMProjectgridlayerinputinfo *source) {
    if (source == nullptr)
        return no_source();
    if (PE_initialise("ksspoints.so") != 0)
        return kss_error::cannot_open_file(KSS_error_text());
    std::string path, band;
    // The path and the "band=" label are settled before the header is opened, so these two error
    // returns have nothing to release.
    if (int rc = source_file(source, path))
        return rc;
    if (int rc = required_label(source, "band=", band))
        return rc;
    DatasetHeader *header = nullptr;
    if (int rc = raster_header(source, path, header))
        return rc;
    // Starts as null, so the failure branch can free it whether or not the list was allocated.
    int32_t *bands = nullptr, count = 0;
    if (!bandlist_to_bindex_array(band.c_str(), header, &bands, &count) || count < 1) {
        std::free(bands);
        ef_dshdr(header);
        return kss_error::cannot_open_file(path.c_str());
    }
    const RasterInfo &r = header->rasterinfo;
    MmVDataset *reader = nullptr;
    // Only the first listed band is read.
    if (vds_mmopen(&reader, header, 0, r.NrOfLines, 0, r.NrOfCellsPerLine, bands, 1,
                   CellType_IEEE8ByteReal) != 0) {
        // The error text is copied into why before the cleanup calls and before cannot_open_file
        // records an error of its own.
        const std::string why = path + ":\n " + KSS_error_text();
        std::free(bands);
        ef_dshdr(header);
        return kss_error::cannot_open_file(why.c_str());
    }
    std::free(bands);
    SourceState *state = nullptr;
    // Until the state holds them, the reader and the header belong to this function, so a failure
    // here must release both.
    if (int rc = ensure_state(source, state)) {
        vds_mmclose(&reader);
        ef_dshdr(header);
        return rc;
    }
    // From here the state keeps both. The header has to live as long as the reader, because
    // ReadDataSource takes the raster's size, its null value and the cell conversion from it.
    state->header = header;
    state->reader = reader;
    return 0;
}

int ReadDataSource(KSMProjectgridlayerinputinfo *source, Extents *window) {
    if (source == nullptr)
        return no_source();
    SourceState *state = state_of(source);
    if (state == nullptr || state->reader == nullptr)
        return kss_error::internal_error(kNotOpened);
    const DatasetHeader *header = state->header;
    const RasterInfo &r = header->rasterinfo;
    PointArray points(source);
    // Holds one line of doubles, matching the 8-byte real cell type the reader was opened with.
    // The minimum of one element gives the buffer an address even when a line has no cells.
    std::vector<double> line_cells(static_cast<size_t>(std::max(r.NrOfCellsPerLine, 1)));
    // One entry is enough, as the reader was opened for a single band.
    void *buffers[1] = {line_cells.data()};
    int rc = 0;
    // rc stands in the conditions of both loops, so the first failed read, conversion or offer
    // ends them together and finish still runs.
    for (int32_t line = 0; rc == 0 && line < r.NrOfLines; ++line) {
        rc = vds_mmread(state->reader, buffers, nullptr, line, 0);
        const double *cells = line_cells.data();
        for (int32_t cell = 0; rc == 0 && cell < r.NrOfCellsPerLine; ++cell) {
            const double value = cells[cell];
            // The comparison counts only when the dataset defines a null value; otherwise every
            // cell becomes a point, whatever NullCellValue holds.
            if (r.null_value_set && value == r.NullCellValue)
                continue;
            Dscoord at{};
            rc = cvt_cell_to_coord(header, cell + 0.5, line + 0.5, &at);
            if (rc == 0)
                rc = points.offer(window, at.x, at.y, value);
        }
    }
    points.finish();
    return rc;
}

KSM_STATE_EXTRACTOR_CLOSE()

} // extern "C"
