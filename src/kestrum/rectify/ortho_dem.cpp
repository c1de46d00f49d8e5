// Heights for orthorectification: the warp control's DEM opened for single-cell reads, or its
// average height; nearest and bilinear samples in the DEM's cells.
//
// Cells are read through a point reader that the raster layer registers. Until it does, the
// library's own reader serves the system's raw band-interleaved datasets, with a small cache of
// whole lines, so that a walk over neighbouring cells reads each line once.

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/util/convtype.h"
#include "kestrum/util/numbers.h"
#include "ortho_internal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// The library's own point reader of raw band-interleaved-by-line datasets.
struct RawPointReader {
    int fd = -1;
    int64_t offset = 0;     // bytes before the data
    int64_t line_bytes = 0; // one line of every band
    int32_t lines = 0, cells = 0, bands = 0, value_size = 0, cell_type = 0;
    // Set when the file's byte order differs from the machine's and a value has more than one
    // byte.
    bool swap = false;
    // The null value already in the dataset's cell type, ready to be copied out for cells outside
    // the raster.
    unsigned char null_value[8] = {};
    struct Line {
        // -1 marks a slot without a valid line; no request can match it, since negative lines are
        // turned away before the cache is searched.
        int32_t number = -1;
        // The reader's clock at the last access. Slots never used stay at 0 and are therefore
        // filled before a loaded line is evicted.
        uint64_t used = 0;
        std::vector<unsigned char> bytes;
    };
    Line cache[8];
    uint64_t clock = 0;
};

// Checks type, storage and dimensions before opening the file, so a refusal leaves no descriptor
// behind. The outputs are written only on success, when the handle owns both the reader and its
// descriptor until raw_close.
int raw_open(RasterHandle **handle, const DatasetHeader *dem, int32_t *bands, int32_t *value_size) {
    if (dem->DataType != DataType_Raster)
        return kss_error::raster_dataset_required();
    if (dem->DataSetType != DataSetType_KSStorage)
        return kss_error::raster_filetype_unknown();
    const RasterInfo &r = dem->rasterinfo;
    const int size = celltypesize(r.CellType);
    if (size <= 0 || r.NrOfBands < 1 || r.NrOfLines < 0 || r.NrOfCellsPerLine < 0)
        return kss_error::raster_filetype_unknown();
    const int fd = ::open(dem->DataFile ? dem->DataFile : "", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return kss_syserror::cannot_open_file(dem->DataFile ? dem->DataFile : "");
    auto *reader = new RawPointReader;
    reader->fd = fd;
    reader->offset = dem->HeaderOffset;
    reader->lines = r.NrOfLines;
    reader->cells = r.NrOfCellsPerLine;
    reader->bands = r.NrOfBands;
    reader->value_size = size;
    reader->cell_type = r.CellType;
    // The cast comes first so that the whole product is computed in 64 bits. Three bands of 1000
    // four-byte cells make 4 * 1000 * 3 = 12000 bytes a line.
    reader->line_bytes = static_cast<int64_t>(size) * r.NrOfCellsPerLine * r.NrOfBands;
    const int machine = byteorder();
    reader->swap = size > 1 && dem->ByteOrder != ByteOrder_None && dem->ByteOrder != machine;
    // Without a declared null value, cells outside the raster are filled with 0; the no_data flag
    // still tells them from real zeros.
    const double null_value = r.null_value_set ? r.NullCellValue : 0.0;
    convtype1(&null_value, CellType_IEEE8ByteReal, reader->null_value, r.CellType);
    *bands = r.NrOfBands;
    *value_size = size;
    *handle = reinterpret_cast<RasterHandle *>(reader);
    return 0;
}

// Delivers one cell of every band, each into its own buffer, in the dataset's cell type and the
// machine's byte order. The line comes from the cache or is loaded whole, with all its bands, into
// the least recently used slot.
int raw_read(RasterHandle *handle, void **buffers, uint8_t *no_data, int32_t line, int32_t cell) {
    auto *r = reinterpret_cast<RawPointReader *>(handle);
    *no_data = 0;
    // A cell outside the raster is not an error: the call returns 0 and reports it through no_data
    // alone.
    if (line < 0 || line >= r->lines || cell < 0 || cell >= r->cells) {
        for (int b = 0; b < r->bands; ++b)
            std::memcpy(buffers[b], r->null_value, static_cast<size_t>(r->value_size));
        *no_data = 1;
        return 0;
    }
    RawPointReader::Line *slot = nullptr;
    for (auto &l : r->cache)
        if (l.number == line)
            slot = &l;
    if (slot == nullptr) {
        slot = std::min_element(std::begin(r->cache), std::end(r->cache),
                                [](const auto &a, const auto &b) { return a.used < b.used; });
        // The slot is invalid while its bytes are overwritten and gets its number only after the
        // full line has arrived. Otherwise a failed read would leave a half-filled line that later
        // calls take for a cached one.
        slot->number = -1;
        slot->bytes.resize(static_cast<size_t>(r->line_bytes));
        size_t done = 0;
        const int64_t at = r->offset + static_cast<int64_t>(line) * r->line_bytes;
        // pread may deliver fewer bytes than asked for, so reading goes on from where it stopped;
        // 0 bytes before the line is full means the file is too short.
        while (done < slot->bytes.size()) {
            const ssize_t n = ::pread(r->fd, slot->bytes.data() + done, slot->bytes.size() - done,
                                      static_cast<off_t>(at + static_cast<int64_t>(done)));
            if (n <= 0)
                return n < 0 ? kss_syserror::cannot_read_file("DEM data")
                             : kss_error::unexpected_end_of_file("DEM data");
            done += static_cast<size_t>(n);
        }
        slot->number = line;
    }
    slot->used = ++r->clock;
    // Within a line the bands follow one another, each with all its cells. With 100 two-byte cells
    // per band, cell 5 of the second band (b = 1) starts at byte (1 * 100 + 5) * 2 = 210.
    for (int b = 0; b < r->bands; ++b) {
        const unsigned char *value =
            slot->bytes.data() +
            (static_cast<size_t>(b) * r->cells + static_cast<size_t>(cell)) * r->value_size;
        auto *out = static_cast<unsigned char *>(buffers[b]);
        for (int k = 0; k < r->value_size; ++k)
            out[k] = r->swap ? value[r->value_size - 1 - k] : value[k];
    }
    return 0;
}

int raw_close(RasterHandle *handle) {
    auto *r = reinterpret_cast<RawPointReader *>(handle);
    if (r == nullptr)
        return 0;
    ::close(r->fd);
    delete r;
    return 0;
}

const KSMPointReader kOwnReader = {raw_open, raw_read, raw_close};
std::atomic<const KSMPointReader *> g_reader{&kOwnReader};

// The buffer of the band the warp control asks for (the only band of a one-band DEM).
int band_of(const WarpControl *w, const DatasetHeader *dem) {
    // DemBandNr counts from 1, the buffers from 0. The set-up has checked its range for DEMs of
    // several bands.
    return dem->rasterinfo.NrOfBands > 1 ? w->DemBandNr - 1 : 0;
}

// The value of a DEM cell as a double; 190 (quiet) when the cell holds no data.
int cell_value(WarpControl *w, DatasetHeader *dem, RasterHandle *handle, void **buffers,
               int32_t cell, int32_t line, double *value) {
    uint8_t no_data = 0;
    if (int rc = kestrum::rectify::point_reader().read(handle, buffers, &no_data, line, cell))
        return rc;
    // Converted before the null tests, so *value is overwritten even when the cell turns out to
    // hold no data.
    convtype1(buffers[band_of(w, dem)], dem->rasterinfo.CellType, value, CellType_IEEE8ByteReal);
    if (no_data)
        return KSS_ERR_DEM_VALUE_NULL;
    // Compared in single precision because a null value stored in float cells rarely reads back as
    // the same double: 0.1 returns as about 0.1000000015, which equals 0.1 only after both are
    // narrowed to float.
    if (dem->rasterinfo.null_value_set &&
        static_cast<float>(*value) == static_cast<float>(dem->rasterinfo.NullCellValue))
        return KSS_ERR_DEM_VALUE_NULL;
    return 0;
}

bool is_null(const DatasetHeader *dem, double v) {
    return dem->rasterinfo.null_value_set && v == dem->rasterinfo.NullCellValue;
}

} // namespace

namespace kestrum::rectify {

// The acquire load pairs with the release store of the registration, so a reader's table is seen
// complete by the thread that picks it up.
const KSMPointReader &point_reader() {
    return *g_reader.load(std::memory_order_acquire);
}

void release_dem(const WarpControl *w, DatasetHeader *dem, RasterHandle *handle, void **buffers) {
    // With an average height the set-up opens nothing, so there is nothing to release.
    if (w != nullptr && w->UseAverageHeight)
        return;
    // The list has no separate count; its closing null pointer ends the walk.
    for (void **b = buffers; b && *b; ++b)
        safe_free(*b);
    safe_free(buffers);
    if (handle != nullptr)
        point_reader().close(handle);
    ef_dshdr(dem);
}

} // namespace kestrum::rectify

using namespace kestrum::rectify;

extern "C" {

// Null brings the library's own reader back. The table is kept by pointer, so it must outlive its
// use. Opening, reading and closing each look up the current reader, so it may be changed only
// while no DEM is open: a handle made by one reader would otherwise reach another.
void KSMortho_register_point_reader(const KSMPointReader *reader) {
    g_reader.store(reader ? reader : &kOwnReader, std::memory_order_release);
}

// Opens the DEM's header and reader and allocates one buffer per band. With an average height it
// succeeds with all three outputs null, and KSMortho_get_height_from_dem then needs none of them.
int KSMortho_setup_dem_file_to_get_height(WarpControl *w, DatasetHeader **dem,
                                          RasterHandle **handle, void ***buffers) {
    if (w == nullptr)
        return kss_error::warp_control_required();
    *dem = nullptr;
    *handle = nullptr;
    *buffers = nullptr;
    if (w->UseAverageHeight)
        return 0;
    if (w->DemFile == nullptr || *w->DemFile == '\0' || !fileexists(w->DemFile))
        return kss_error::dem_or_height_required();
    // What was opened before a failure is released here: the cleanup cannot take a partial set.
    int rc = eg_dshdr(dem, w->DemFile);
    int32_t bands = 0, size = 0;
    if (rc == 0)
        rc = point_reader().open(handle, *dem, &bands, &size);
    // A DEM of one band is taken whatever DemBandNr says; only with several must the number exist.
    if (rc == 0 && bands > 1 && (w->DemBandNr < 1 || w->DemBandNr > bands))
        rc = kss_error::band_not_found_in_file(w->DemBandNr, w->DemFile);
    if (rc != 0) {
        // No buffers exist yet at this point, hence the null list.
        release_dem(w, *dem, *handle, nullptr);
        *dem = nullptr;
        *handle = nullptr;
        return rc;
    }
    // One pointer more than there are bands, for the null that ends the list.
    auto **b = static_cast<void **>(
        malloc_or_die(static_cast<uint32_t>(sizeof(void *)) * static_cast<uint32_t>(bands + 1)));
    for (int i = 0; i < bands; ++i) {
        // At least 8 bytes each, room for a double even when the cell type is narrower.
        b[i] = malloc_or_die(static_cast<uint32_t>(std::max(size, 8)));
        std::memset(b[i], 0, static_cast<size_t>(std::max(size, 8)));
    }
    b[bands] = nullptr;
    *buffers = b;
    return 0;
}

// Acts only on a complete set and otherwise does nothing and returns 0; release_dem is the one
// that takes a partial set.
int KSMortho_cleanup_dem_file(WarpControl *w, DatasetHeader *dem, RasterHandle *handle,
                              void **buffers) {
    if (w == nullptr || dem == nullptr || handle == nullptr || buffers == nullptr ||
        w->UseAverageHeight)
        return 0;
    release_dem(w, dem, handle, buffers);
    return 0;
}

// Takes the position either as DEM cells or as a ground point in the orientation's coordinate
// space, which is converted first. Sampling 2 interpolates between four cells, every other value
// reads the nearest one. *height is written only on success; a cell without data gives
// KSS_ERR_DEM_VALUE_NULL.
int KSMortho_get_height_from_dem(WarpControl *w, DatasetHeader *dem, RasterHandle *handle,
                                 void **buffers, int sampling, const CoordSpace *space,
                                 const Dscoord *point, uint8_t cells_given, double dem_cell_x,
                                 double dem_cell_y, double *height) {
    (void)space;
    if (w == nullptr)
        return kss_error::warp_control_required();
    const GivenOrthoInfo *o = orientation_in_use(w);
    double h = 0.0;
    if (w->UseAverageHeight) {
        h = w->AverageHeight;
    } else {
        if (dem == nullptr)
            return kss_error::null_dataset_header();
        double x = dem_cell_x, y = dem_cell_y;
        if (!cells_given) {
            if (point == nullptr)
                return kss_error::coordinate_required();
            if (int rc = cvt_any_coord_to_cell(&o->CoordinateSpace, point, dem, &x, &y))
                return rc;
        }
        const RasterInfo &r = dem->rasterinfo;
        // Written as a negated range test so that a NaN position fails it too, before it is cast
        // to an integer.
        if (!(x >= 0 && x <= r.NrOfCellsPerLine && y >= 0 && y <= r.NrOfLines))
            return kss_error::cell_location_outside(w->DemFile ? w->DemFile : "");
        const auto nearest = [&](double *value) {
            return cell_value(w, dem, handle, buffers, static_cast<int32_t>(x),
                              static_cast<int32_t>(y), value);
        };
        if (sampling == 2) {
            // Cell values belong to cell centres, which lie at .5. For x = 10.7 the neighbours are
            // 10 and 11 with fx = 0.2; for x = 10.2 they are 9 and 10 with fx = 0.7.
            int32_t i0 = static_cast<int32_t>(x - 0.5), j0 = static_cast<int32_t>(y - 0.5);
            i0 = std::max(i0, 0);
            j0 = std::max(j0, 0);
            // On the last column or line the neighbour is the cell itself, so the height stays
            // constant across the outer half cell.
            const int32_t i1 = std::min(i0 + 1, r.NrOfCellsPerLine - 1);
            const int32_t j1 = std::min(j0 + 1, r.NrOfLines - 1);
            const double fx = x - i0 - 0.5, fy = y - j0 - 0.5;
            double z[4];
            const int32_t at[4][2] = {{i0, j0}, {i1, j0}, {i0, j1}, {i1, j1}};
            bool usable = true;
            for (int k = 0; k < 4; ++k) {
                const int rc = cell_value(w, dem, handle, buffers, at[k][0], at[k][1], &z[k]);
                // One neighbour without data rules out the interpolation but not the height, which
                // then comes from the nearest cell; a real read error ends the call.
                if (rc == KSS_ERR_DEM_VALUE_NULL || (rc == 0 && is_null(dem, z[k])))
                    usable = false;
                else if (rc != 0)
                    return rc;
            }
            // With heights 10, 20, 30, 40 and fx = fy = 0.5 this gives 10 + 5 + 0.5 * (20 + 0.5 *
            // 0) = 25, the mean of the four.
            if (usable)
                h = z[0] + fx * (z[1] - z[0]) +
                    fy * ((z[2] - z[0]) + fx * (z[3] - z[2] - z[1] + z[0]));
            else if (int rc = nearest(&h))
                return rc;
        } else if (int rc = nearest(&h)) {
            return rc;
        }
    }
    const double factor = get_meter_factor_from_datum_proj(
        o->CoordinateSpace.datum, o->CoordinateSpace.projection, o->CoordinateSpace.units);
    // Brings the height from the DEM's unit to that of the coordinate space, the average height
    // included. With factors 1 and 0.3048, 100 becomes 328.08. A factor of 0 leaves the height
    // unchanged, which also avoids the division.
    if (w->DemMeterFactor != factor && factor != 0.0)
        h = h * w->DemMeterFactor / factor;
    *height = h;
    return 0;
}

} // extern "C"
