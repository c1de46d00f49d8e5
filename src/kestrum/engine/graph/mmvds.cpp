// The virtual dataset line reader: a window of a stored dataset, of a dataset that carries an
// algorithm (through an inner virtual dataset, reopened only when a line before the last is
// asked for), of a reduced grid over the stored data, or of a re-gridding into another coordinate
// space read cell by cell.

#include "kestrum/engine/mmvds.h"

#include "line_positions.h"
#include "raster_internal.h"
#include "truncate_int.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/engine/raster.h"
#include "kestrum/engine/raster_point.h"
#include "kestrum/engine/rlseg.h"
#include "kestrum/engine/translator.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Serves lines of a header's window to the caller, converted to the requested cell type and with
// the segments of valid cells in each band. vds_mmopen picks the route once: an inner virtual
// dataset, the raster itself (mode 0), a reduced grid (mode 1) or a re-gridding (mode 2).
// vds_mmread then fetches a line either straight into the caller's buffers or into read_lines,
// finds its segments, and maps and converts where needed. vds_mmread_cells is a shortcut for the
// plainest case and declines the others. The handle owns the segment lists it returns, so they
// last until a later read replaces them or vds_mmclose frees them.
struct MmVDataset {
    RasterHandle raster{};
    bool raster_open = false;
    VDataset *inner = nullptr;
    // 0 reads the header's own grid or the inner dataset, 1 picks cells from a finer stored grid,
    // 2 maps each cell through coordinates.
    int32_t mode = 0;
    // Counted in lines of the header, not of the window. Only the inner dataset depends on it, as
    // it can only move forward.
    int32_t next_line = 0;
    int32_t first_line = 0, lines = 0, first_cell = 0, cells = 0;
    std::vector<int32_t> bands;
    RlsegLineFn make_segments = nullptr;
    unsigned char null_bytes[8] = {};
    std::vector<RasterLineSeg *> segments;
    // Stored cells and lines per cell and line of the header; they stay 1 outside mode 1.
    double cell_ratio = 1, line_ratio = 1;
    double window_x0 = 0, window_y0 = 0; // the window's corner in stored cells (mode 1)
    int32_t stored_first_line = 0, stored_lines = 0, stored_first_cell = 0, stored_cells = 0;
    DatasetHeader *header = nullptr;
    // The header whose raster holds the cells; it stays null when an inner dataset does the
    // reading.
    const DatasetHeader *real = nullptr;
    // read_type is the type in which a line arrives, cell_type the one the caller asked for.
    int32_t read_type = 0, cell_type = 0;
    // One line buffer per band. Empty means no conversion step, and lines are then read straight
    // into the caller's buffers.
    std::vector<std::vector<unsigned char>> read_lines;
    RasterLineSeg whole_line{};
    // Validity is recorded cell by cell while re-gridding, not deduced from the cell values
    // afterwards.
    bool mask_kept = false;
    bool whole_lines = false; // every line is one segment of valid cells, whatever its cells
    std::vector<void *> pointers;
    std::vector<RasterLineSeg *> inner_segments;
    // These strings own the characters that band_names points into, so changing them means
    // rebuilding band_names.
    std::vector<std::string> band_texts;
    std::vector<char *> band_names;
};

namespace {

// The stored cell (or line) under the centre of cell k of a reduced grid whose cells are ratio
// stored cells wide and whose first cell starts at stored position origin.
int32_t stored_under(double origin, int32_t k, double ratio) {
    // The half moves from the cell's edge to its centre: with origin 0 and ratio 2.5, cell 1 has
    // its centre at 3.75 and takes stored cell 3.
    return whole(std::floor(origin + (k + 0.5) * ratio));
}

// Band numbers count from 0 and their texts from 1, so band 0 becomes "1".
void make_band_names(MmVDataset *m) {
    m->band_texts.clear();
    m->band_names.clear();
    for (int32_t b : m->bands)
        m->band_texts.push_back(std::to_string(static_cast<long>(b) + 1));
    // The pointers are taken only after all texts are in place, because a growing vector moves its
    // strings and would leave earlier pointers dangling.
    for (std::string &t : m->band_texts)
        m->band_names.push_back(t.data());
}

int open_inner(MmVDataset *m, int32_t first_line, int32_t lines) {
    char *error = nullptr;
    m->inner = vds_open(m->header, first_line, lines, m->first_cell, m->cells, m->band_names.data(),
                        static_cast<int32_t>(m->band_names.size()), &error);
    if (m->inner == nullptr) {
        // The message is copied before its buffer is freed, as it is still needed for the report.
        const std::string text = error ? error : "";
        safe_free(error);
        return kss_error::dataset_message_f("%s", text.c_str());
    }
    // The inner dataset starts at first_line, so its next line has to be reset whenever it is
    // reopened.
    m->next_line = first_line;
    return 0;
}

// Later code may leave a head untouched when a line has no valid cells, so it counts on the heads
// being null after this.
void free_segments(MmVDataset *m) {
    for (RasterLineSeg *&s : m->segments)
        free_rlsegs(&s);
}

// Also used by vds_mmopen when opening the raster fails. A header copy that vds_mmopen attached
// stays with the header and is not freed here.
void close_handle(MmVDataset *m) {
    // Mode 2 reads single points, so its raster is closed by the point routine and not by the line
    // one.
    if (m->raster_open) {
        if (m->mode == 2)
            ec_raster_point(&m->raster);
        else
            ec_raster(&m->raster);
    }
    if (m->inner != nullptr)
        vds_close(&m->inner);
    free_segments(m);
    delete m;
}

// A header cell (centre) mapped into cells of the stored dataset.
bool map_cell(const MmVDataset *m, double x, double y, double *sx, double *sy) {
    // Goes through coordinates: header cell to coordinate, then coordinate to stored cell. A
    // failure in either step means there is no position, and the cell is treated as lying outside.
    Dscoord coord{};
    if (cvt_cell_to_coord(m->header, x, y, &coord) != 0)
        return false;
    return cvt_any_coord_to_cell(&m->header->coordspace, &coord, m->real, sx, sy) == 0;
}

// Positions in the stored dataset of every cell of a header line; with `approximate`, only the
// ends and the midpoints needed to interpolate within a twentieth of a stored cell.
void map_line(const MmVDataset *m, int32_t line, bool approximate, std::vector<double> &xs,
              std::vector<double> &ys, std::vector<uint8_t> &ok) {
    // Positions refer to cell centres, hence the half here and in the cell below. The line counts
    // from the header's first line, while i counts from the start of the window.
    const double y = line + 0.5;
    kestrum::engine::map_line_positions(
        m->cells, approximate, 0.05,
        [&](int32_t i, double *sx, double *sy) {
            return map_cell(m, m->first_cell + i + 0.5, y, sx, sy);
        },
        xs, ys, ok);
}

double get_value(const unsigned char *p, int32_t type) {
    double v = 0;
    convtype1(p, type, &v, CellType_IEEE8ByteReal);
    return v;
}

void put_value(unsigned char *p, int32_t type, double v) {
    if (type != CellType_IEEE4ByteReal && type != CellType_IEEE8ByteReal)
        v = std::trunc(v + 0.5);
    convtype1(&v, CellType_IEEE8ByteReal, p, type);
}

// Re-gridded read of one line into read_lines (and the mask, when kept).
int read_regridded(MmVDataset *m, int32_t line, int32_t flags) {
    // Each cell of the line is handled alone: a cell outside the stored data becomes null, and the
    // rest take either the cell under the position or a bilinear blend. Any read error ends the
    // line at once and is returned.
    const RasterInfo &r = m->real->rasterinfo;
    const int32_t nb = static_cast<int32_t>(m->bands.size()), type = m->read_type;
    const auto size = static_cast<size_t>(celltypesize(type));
    std::vector<double> xs, ys;
    std::vector<uint8_t> ok;
    map_line(m, line, (flags & MMREAD_APPROXIMATE) != 0, xs, ys, ok);
    // The mask holds the cells of band 0, then those of band 1 and so on, each starting out valid.
    std::vector<uint8_t> mask;
    if (m->mask_kept)
        mask.assign(static_cast<size_t>(m->cells) * static_cast<size_t>(nb), 1);
    // The header's null value in the line's own type, written to cells that fall outside the
    // stored data.
    unsigned char null_cell[8] = {};
    convtype1(&m->header->rasterinfo.NullCellValue, CellType_IEEE8ByteReal, null_cell, type);
    // Eight bytes per band are enough for an 8-byte real, the widest type handled here.
    std::vector<unsigned char> cell(static_cast<size_t>(nb) * 8);
    std::vector<void *> slots(static_cast<size_t>(nb));
    for (int32_t k = 0; k < nb; ++k)
        slots[static_cast<size_t>(k)] = cell.data() + static_cast<size_t>(k) * 8;
    std::vector<std::vector<double>> four(4, std::vector<double>(static_cast<size_t>(nb)));
    uint8_t four_null[4];
    for (int32_t i = 0; i < m->cells; ++i) {
        const auto ki = static_cast<size_t>(i);
        const double x = xs[ki], y = ys[ki];
        // Written as !(x >= 0) so that a position that is not a number also counts as outside. The
        // upper limits are exclusive: in a line of 100 cells, 99.9 is inside and 100 is not.
        const bool outside =
            !ok[ki] || !(x >= 0) || !(y >= 0) || x >= r.NrOfCellsPerLine || y >= r.NrOfLines;
        if (outside) {
            for (int32_t k = 0; k < nb; ++k) {
                std::memcpy(m->read_lines[static_cast<size_t>(k)].data() + ki * size, null_cell,
                            size);
                // Without a mask, the null value just written is what marks the cell when segments
                // are made from the values.
                if (m->mask_kept)
                    mask[static_cast<size_t>(k) * m->cells + ki] = 0;
            }
            continue;
        }
        // The cast drops the fraction, which picks the cell containing the position: 7.9 gives
        // cell 7. Positions are not negative by now, so this equals rounding down.
        if ((flags & MMREAD_BILINEAR) == 0) {
            uint8_t null_flag = 0;
            if (int rc = eg_raster_point_cache_ex(&m->raster, slots.data(), &null_flag,
                                                  static_cast<int32_t>(y), static_cast<int32_t>(x)))
                return rc;
            for (int32_t k = 0; k < nb; ++k) {
                std::memcpy(m->read_lines[static_cast<size_t>(k)].data() + ki * size,
                            slots[static_cast<size_t>(k)], size);
                // One flag covers the whole point, so it makes the cell invalid in each band.
                if (null_flag && m->mask_kept)
                    mask[static_cast<size_t>(k) * m->cells + ki] = 0;
            }
            continue;
        }
        // Cell centres lie at halves, so the position is moved by a half first: x = 3.2 gives 2.7,
        // that is cells 2 and 3 with a weight of 0.7 on cell 3.
        const int32_t i0 = static_cast<int32_t>(std::floor(x - 0.5));
        const int32_t j0 = static_cast<int32_t>(std::floor(y - 0.5));
        const double fx = i0 < 0 ? 0 : (x - 0.5) - i0, fy = j0 < 0 ? 0 : (y - 0.5) - j0;
        // The order is upper left, upper right, lower left, lower right; the null filling and the
        // blend below depend on it.
        const int32_t cx[4] = {i0, i0 + 1, i0, i0 + 1}, cy[4] = {j0, j0, j0 + 1, j0 + 1};
        const int32_t own_x = static_cast<int32_t>(x), own_y = static_cast<int32_t>(y);
        bool own_null = false;
        for (int q = 0; q < 4; ++q) {
            // At the borders a missing neighbour is replaced by the edge cell, so x = 0.3 blends
            // cell 0 with itself.
            const int32_t px = std::clamp(cx[q], 0, r.NrOfCellsPerLine - 1);
            const int32_t py = std::clamp(cy[q], 0, r.NrOfLines - 1);
            if (int rc = eg_raster_point_cache_ex(&m->raster, slots.data(), &four_null[q], py, px))
                return rc;
            for (int32_t k = 0; k < nb; ++k)
                four[q][static_cast<size_t>(k)] =
                    get_value(static_cast<unsigned char *>(slots[static_cast<size_t>(k)]),
                              m->real->rasterinfo.CellType);
            // Validity follows the stored cell that contains the position. A null among the other
            // neighbours changes the blend but does not make the result invalid.
            if (four_null[q] && px == own_x && py == own_y)
                own_null = true;
        }
        // Point null flags enter the blend only when the stored data has a null value to write.
        const bool has_null = r.null_value_set != 0;
        for (int32_t k = 0; k < nb; ++k) {
            const auto kb = static_cast<size_t>(k);
            double p[4];
            bool null[4];
            for (int q = 0; q < 4; ++q) {
                p[q] = four[q][kb];
                null[q] = has_null && (four_null[q] || p[q] == r.NullCellValue);
            }
            double value;
            // With no valid neighbour there is nothing to blend, so the null value itself is the
            // result.
            if (has_null && null[0] && null[1] && null[2] && null[3]) {
                value = r.NullCellValue;
            } else {
                // Nulls are filled from valid neighbours, and the order matters: p[0] becomes
                // valid first, so the others can fall back on it. With 10, null, null, 20 the
                // second takes 10 and the third 20; at weights of 0.5 the result is 15.
                if (has_null) {
                    if (null[0])
                        for (int q = 1; q < 4; ++q)
                            if (!null[q]) {
                                p[0] = p[q];
                                null[0] = false;
                                break;
                            }
                    if (null[1])
                        p[1] = p[0];
                    if (null[2])
                        p[2] = null[3] ? p[0] : p[3];
                    if (null[3])
                        p[3] = p[2];
                }
                // Blends along the two lines first, then between them.
                const double top = p[0] + (p[1] - p[0]) * fx;
                const double bottom = p[2] + (p[3] - p[2]) * fx;
                value = top + (bottom - top) * fy;
            }
            put_value(m->read_lines[kb].data() + ki * size, type, value);
            if (own_null && m->mask_kept)
                mask[kb * m->cells + ki] = 0;
        }
    }
    // Turns runs of ones into segments whose ends are both inclusive: a mask of 0 1 1 0 1 gives 1
    // to 2 and 4 to 4. A band with no valid cell gets no segment.
    if (m->mask_kept) {
        free_segments(m);
        for (int32_t k = 0; k < nb; ++k) {
            const uint8_t *row = mask.data() + static_cast<size_t>(k) * m->cells;
            RasterLineSeg **tail = &m->segments[static_cast<size_t>(k)];
            for (int32_t i = 0; i < m->cells;) {
                while (i < m->cells && row[i] == 0)
                    ++i;
                if (i >= m->cells)
                    break;
                const int32_t first = i;
                while (i < m->cells && row[i] != 0)
                    ++i;
                *tail = create_rlseg(nullptr, first, i - 1);
                tail = &(*tail)->next;
            }
        }
    }
    return 0;
}

} // namespace

extern "C" {

int vds_mmopen(MmVDataset **handle, DatasetHeader *header, int32_t first_line, int32_t lines,
               int32_t first_cell, int32_t cells, const int32_t *bands, int32_t band_count,
               int32_t cell_type) {
    *handle = nullptr;
    // The caller's handle is already null here and is set only at the very end, so a failed open
    // leaves null behind.
    if (header == nullptr)
        return kss_error::null_dataset_header();
    auto *m = new MmVDataset{};
    m->header = header;
    m->first_line = first_line;
    m->lines = lines;
    m->first_cell = first_cell;
    m->cells = cells;
    m->cell_type = cell_type;
    // Without a band list the first band_count bands are used, in order.
    for (int32_t i = 0; i < band_count; ++i)
        m->bands.push_back(bands ? bands[i] : i);
    make_band_names(m);
    const int32_t nb = band_count;
    m->segments.assign(static_cast<size_t>(nb), nullptr);
    m->pointers.assign(static_cast<size_t>(nb), nullptr);
    m->inner_segments.assign(static_cast<size_t>(nb), nullptr);
    RasterInfo &hr = header->rasterinfo;
    const bool resampling_translator = (TranslatorGetCaps(header) & 1) != 0;
    // A separate stored header counts only if it is not the header itself; otherwise real stays
    // null.
    const DatasetHeader *real = hr.dshdr && hr.dshdr != header ? hr.dshdr : nullptr;
    const bool regridded = real && !coordspaces_equal(&real->coordspace, &header->coordspace);
    // The algorithm is run through an inner dataset only when no coordinate change and no
    // resampling translator is involved; otherwise the raster routes below apply.
    if (header->algorithm != nullptr && !regridded && !resampling_translator) {
        if (int rc = open_inner(m, first_line, lines)) {
            delete m;
            return rc;
        }
        m->mode = 0;
    } else {
        if (resampling_translator && real == nullptr) {
            // The copy is attached to the caller's header and stays there, so a later open of the
            // same header finds it as its stored dataset and makes no second one.
            DatasetHeader *copy = nullptr;
            cp_dshdr(&copy, header);
            hr.dshdr = copy;
            real = copy;
        }
        m->real = real ? real : header;
        // A different coordinate space is tested first and gives mode 2. In the same space, fewer
        // cells or lines than the stored data gives mode 1, unless the translator resamples by
        // itself. Everything else stays mode 0.
        const RasterInfo &rr = m->real->rasterinfo;
        if (real && !coordspaces_equal(&real->coordspace, &header->coordspace))
            m->mode = 2;
        else if (real && !resampling_translator &&
                 (hr.NrOfCellsPerLine < rr.NrOfCellsPerLine || hr.NrOfLines < rr.NrOfLines))
            m->mode = 1;
        int rc = 0;
        auto *stored = const_cast<DatasetHeader *>(m->real);
        if (m->mode == 0) {
            // Mode 0 opens the header itself for exactly the window; the other two modes open the
            // stored dataset.
            rc = eo_raster(&m->raster, header, first_line, lines, first_cell, cells, 1, nb,
                           m->band_names.data());
        } else if (m->mode == 1) {
            m->cell_ratio = static_cast<double>(rr.NrOfCellsPerLine) / hr.NrOfCellsPerLine;
            m->line_ratio = static_cast<double>(rr.NrOfLines) / hr.NrOfLines;
            double x0, y0, x1, y1;
            Dscoord a{}, b{};
            // Both corners of the window go through coordinates to find where it lies in the
            // stored grid.
            cvt_cell_to_coord(header, first_cell, first_line, &a);
            cvt_cell_to_coord(header, static_cast<double>(first_cell) + cells,
                              static_cast<double>(first_line) + lines, &b);
            cvt_any_coord_to_cell(&header->coordspace, &a, m->real, &x0, &y0);
            cvt_any_coord_to_cell(&header->coordspace, &b, m->real, &x1, &y1);
            // Kept with its fraction, because stored_under measures from here; rounding it would
            // move the picked cells.
            m->window_x0 = x0;
            m->window_y0 = y0;
            // Reads from the line under the first centre to the one under the last, not the whole
            // span. With a ratio of 4 and a window from 40 to 80, that is 42 to 78, or 37 lines.
            m->stored_first_line = std::max(0, whole(std::floor(y0 + m->line_ratio / 2)));
            const int32_t last_line =
                std::min(whole(std::floor(y1 - m->line_ratio / 2)), rr.NrOfLines - 2);
            m->stored_first_cell = std::max(0, whole(std::floor(x0 + m->cell_ratio / 2)));
            const int32_t last_cell =
                std::min(whole(std::floor(x1 - m->cell_ratio / 2)), rr.NrOfCellsPerLine - 2);
            // A window with nothing to read gives 0 here, never a negative size.
            m->stored_lines = std::max(last_line - m->stored_first_line + 1, 0);
            m->stored_cells = std::max(last_cell - m->stored_first_cell + 1, 0);
            rc = eo_raster(&m->raster, stored, m->stored_first_line, m->stored_lines,
                           m->stored_first_cell, m->stored_cells, 1, nb, m->band_names.data());
        } else {
            // Mapped positions can fall anywhere in the stored data, so the whole raster is
            // opened.
            rc = eo_raster(&m->raster, stored, 0, rr.NrOfLines, 0, rr.NrOfCellsPerLine, 1, nb,
                           m->band_names.data());
        }
        // Set before the result is looked at, so that close_handle also runs the closing routine
        // after a failed open.
        m->raster_open = true;
        if (rc != 0) {
            close_handle(m);
            return rc;
        }
    }
    const bool reader_segments = m->raster_open && m->raster.read_lines_ex != nullptr;
    // A mask is needed when the header has no null value to mark cells with, or when the reader
    // supplies segments of its own. Otherwise validity can be read back from the null values in
    // the line.
    if (m->mode == 2 && (!hr.null_value_set || reader_segments)) {
        m->mask_kept = true;
        get_setup_rlsegs_info(CellType_Unsigned8BitInteger, 1, 0, &m->make_segments, m->null_bytes);
    } else {
        get_setup_rlsegs_info(hr.CellType, hr.null_value_set, hr.NullCellValue, &m->make_segments,
                              m->null_bytes);
        // Integer cells without a null value: the segment maker does not look at the cells.
        m->whole_lines = !hr.null_value_set && hr.CellType >= CellType_Unsigned8BitInteger &&
                         hr.CellType <= CellType_IEEE8ByteReal &&
                         hr.CellType != CellType_IEEE4ByteReal &&
                         hr.CellType != CellType_IEEE8ByteReal;
    }
    // The line buffers are needed for a change of type, and in modes 1 and 2 even when the types
    // agree, since cells are picked or mapped there before delivery.
    const bool convert = cell_type != hr.CellType || m->mode != 0;
    m->read_type = convert ? hr.CellType : cell_type;
    if (convert) {
        // In mode 1 the stored line is read in full and then compacted in the same buffer, so it
        // must hold the wider of the two.
        const int32_t width = m->mode == 1 ? std::max(m->stored_cells, cells) : cells;
        const size_t bytes = static_cast<size_t>(std::max(width, 1)) *
                             static_cast<size_t>(celltypesize(m->read_type));
        m->read_lines.assign(static_cast<size_t>(nb), std::vector<unsigned char>(bytes));
    }
    // Stands in as the extent to convert when no segments were made for a line.
    m->whole_line = RasterLineSeg{nullptr, 0, cells - 1};
    m->next_line = first_line;
    *handle = m;
    return 0;
}

int vds_mmread(MmVDataset *m, void **buffers, RasterLineSeg **segments, int32_t line,
               int32_t flags) {
    if (m == nullptr)
        return kss_error::null_dataset_header();
    const int32_t nb = static_cast<int32_t>(m->bands.size());
    // A null buffer is allocated here in the caller's cell type and left in the caller's array;
    // the handle does not keep or free it.
    for (int32_t k = 0; k < nb; ++k)
        if (buffers[k] == nullptr)
            buffers[k] = malloc_or_die(
                static_cast<uint32_t>(std::max(m->cells, 1) * celltypesize(m->cell_type)));
    const bool convert = !m->read_lines.empty();
    for (int32_t k = 0; k < nb; ++k)
        m->pointers[static_cast<size_t>(k)] =
            convert ? m->read_lines[static_cast<size_t>(k)].data() : buffers[k];
    // line counts from the start of the window, target from the start of the header.
    const int32_t target = m->first_line + line;
    bool built = false;
    if (m->inner != nullptr) {
        if (target < m->next_line) {
            vds_close(&m->inner);
            if (int rc = open_inner(m, target, m->lines - line))
                return rc;
        }
        // Going forward means reading and overwriting the lines between: from 105 to a target of
        // 110 takes six reads, and the last one stays in the buffers.
        while (m->next_line <= target) {
            std::fill(m->inner_segments.begin(), m->inner_segments.end(), nullptr);
            const int rc = vds_read(m->inner, m->pointers.data(), m->inner_segments.data(), 0);
            if (rc != 0)
                return kss_error::dataset_message_f("%s", rc < 0 ? "No more lines"
                                                                 : vds_error_text(m->inner));
            ++m->next_line;
        }
        // The handle keeps copies, so free_segments never frees a list that came from the inner
        // dataset.
        free_segments(m);
        for (int32_t k = 0; k < nb; ++k)
            m->segments[static_cast<size_t>(k)] =
                KSS_dup_rlsegs(m->inner_segments[static_cast<size_t>(k)]);
        built = true;
    } else if (m->mode == 2) {
        if (int rc = read_regridded(m, target, flags))
            return rc;
        // Without a mask the segments still have to be found from the values, which happens
        // further down.
        built = m->mask_kept;
    } else {
        int32_t stored = target;
        if (m->mode == 1)
            stored = std::clamp(stored_under(m->window_y0, line, m->line_ratio),
                                m->stored_first_line, m->stored_first_line + m->stored_lines - 1);
        int rc;
        // Such a reader delivers the segments together with the cells, so the old lists go first
        // and none need to be made from the values.
        if (m->raster.read_lines_ex != nullptr) {
            free_segments(m);
            rc = m->raster.read_lines_ex(&m->raster, m->pointers.data(), m->segments.data(), stored,
                                         1);
            built = true;
        } else {
            rc = m->raster.read_lines(&m->raster, m->pointers.data(), stored, 1);
        }
        if (rc != 0)
            return rc;
        m->next_line = target + 1;
    }
    // Making segments is skipped when the caller does not want them. Mode 1 needs them regardless,
    // to know which picked cells are valid.
    if (!built && (segments != nullptr || m->mode == 1)) {
        free_segments(m);
        // In mode 1 the line still holds stored cells at this point, so the segments cover the
        // stored width.
        const int32_t width = m->mode == 1 ? m->stored_cells : m->cells;
        for (int32_t k = 0; k < nb; ++k)
            if (m->make_segments != nullptr)
                m->make_segments(nullptr, m->pointers[static_cast<size_t>(k)], width, m->null_bytes,
                                 &m->segments[static_cast<size_t>(k)], create_rlseg);
        built = true;
    }
    if (convert) {
        for (int32_t k = 0; k < nb; ++k) {
            const auto kb = static_cast<size_t>(k);
            unsigned char *read = m->read_lines[kb].data();
            const int32_t size = celltypesize(m->read_type);
            if (m->mode == 1) {
                // Each of the header's cells takes the stored cell under its centre, picked in
                // place (the ratio is at least 1, so a cell never takes one picked already), and is
                // valid when that stored cell lies in a segment of the stored line. The stored
                // segments are in cell order and the picked cells rise with j.
                const RasterLineSeg *list = built ? m->segments[kb] : &m->whole_line;
                RasterLineSeg *mapped = nullptr, **tail = &mapped;
                // Gives an index into the stored cells that were read. With window_x0 10, a ratio
                // of 2.5 and stored_first_cell 11, cells 0, 1 and 2 come from 0, 2 and 5.
                const auto from = [m](int32_t j) {
                    return std::clamp(stored_under(m->window_x0, j, m->cell_ratio) -
                                          m->stored_first_cell,
                                      0, std::max(m->stored_cells - 1, 0));
                };
                int32_t j = 0;
                for (const RasterLineSeg *s = list; s != nullptr && j < m->cells; s = s->next) {
                    // Passes over cells whose stored cell lies before this segment; they stay out
                    // of the mapped list. With sources 0, 2 and 5 and a stored segment of 2 to 4,
                    // cell 0 is passed over and the mapped segment is 1 to 1.
                    while (j < m->cells && from(j) < s->start_cell)
                        ++j;
                    const int32_t a = j;
                    for (; j < m->cells && from(j) <= s->end_cell; ++j)
                        std::memmove(read + static_cast<size_t>(j) * size,
                                     read + static_cast<size_t>(from(j)) * size,
                                     static_cast<size_t>(size));
                    // A stored segment that falls between two picked cells yields nothing.
                    if (a < j) {
                        *tail = create_rlseg(nullptr, a, j - 1);
                        tail = &(*tail)->next;
                    }
                }
                if (built) {
                    // From here on the list counts in the header's cells, as the conversion below
                    // and the caller expect.
                    free_rlsegs(&m->segments[kb]);
                    m->segments[kb] = mapped;
                } else {
                    free_rlsegs(&mapped);
                }
            }
            // When no segments were made for this line, m->segments may still hold those of an
            // earlier one, so the whole line is used as the extent instead.
            const RasterLineSeg *over = built ? m->segments[kb] : &m->whole_line;
            convtype(over, read, m->read_type, buffers[k], m->cell_type);
        }
    }
    // The lists are lent, not handed over: the caller must not free them, and a later read may
    // replace them.
    if (segments != nullptr)
        for (int32_t k = 0; k < nb; ++k)
            segments[k] = m->segments[static_cast<size_t>(k)];
    return 0;
}

// Reads chosen cells of a line straight into the caller's buffers. A result of -1 means the handle
// or the buffers do not qualify; nothing has been read or changed then, and vds_mmread can serve
// the line.
int vds_mmread_cells(MmVDataset *m, void **buffers, RasterLineSeg **segments, int32_t line,
                     const int32_t *positions, int32_t count, int32_t last, int32_t step) {
    if (m == nullptr)
        return kss_error::null_dataset_header();
    // Leaves only a plain raster read: mode 0, no type conversion, no segments from the reader,
    // and whole_lines set, since the segments must not depend on cells that were not fetched.
    if (m->inner != nullptr || m->mode != 0 || !m->raster_open || !m->read_lines.empty() ||
        m->raster.read_lines_ex != nullptr || !m->whole_lines || m->make_segments == nullptr)
        return -1;
    const int32_t nb = static_cast<int32_t>(m->bands.size());
    // Unlike vds_mmread, this does not allocate missing buffers.
    for (int32_t k = 0; k < nb; ++k)
        if (buffers[k] == nullptr)
            return -1;
    const int32_t target = m->first_line + line;
    if (int rc = eg_raster_cells(&m->raster, buffers, target, positions, count, last, step))
        return rc;
    m->next_line = target + 1;
    if (segments != nullptr)
        for (int32_t k = 0; k < nb; ++k) {
            // The list of the last line is kept when it is already the one the whole line gives.
            RasterLineSeg *&list = m->segments[static_cast<size_t>(k)];
            // Saves rebuilding the same list for line after line; a list left by another kind of
            // read fails the test and is replaced.
            if (list == nullptr || list->next != nullptr || list->start_cell != 0 ||
                list->end_cell != m->cells - 1) {
                free_rlsegs(&list);
                // The buffer may hold only the chosen cells, but with whole_lines set the segment
                // maker does not look at them.
                m->make_segments(nullptr, buffers[k], m->cells, m->null_bytes, &list, create_rlseg);
            }
            segments[k] = list;
        }
    return 0;
}

// Accepts a null handle, and clears the caller's pointer so that closing twice does nothing the
// second time.
void vds_mmclose(MmVDataset **handle) {
    if (handle == nullptr || *handle == nullptr)
        return;
    close_handle(*handle);
    *handle = nullptr;
}

// The result is lent and is null when no inner dataset is in use. Reading backwards with
// vds_mmread closes and reopens the inner dataset, so a pointer fetched earlier must not be kept
// across reads.
VDataset *vds_mm_inner(const MmVDataset *handle) {
    return handle != nullptr ? handle->inner : nullptr;
}

} // extern "C"
