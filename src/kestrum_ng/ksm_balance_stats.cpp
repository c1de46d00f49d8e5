// Balancing statistics: each image read reduced to at most 400 x 400 cells, its valid edges
// found and trimmed, per band and quad of a 5 x 5 grid a minimum, a maximum and a central value,
// stored as regions of the image's own dataset header.

#include "kestrum_ng/ksm_balance.h"

#include "kestrum/algorithms/mapped_dataset.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/msstats.h"
#include "kestrum/records/region_list.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Measures the brightness of each image and keeps the result in named regions of its dataset
// header. For each image calculate_stats reads a small version of it through an algorithm built on
// the fly, blanks the dark or white border, gathers figures per band and quad, and has
// update_stats store them along with the "Image" polygon. The entry carries the shared state
// between these steps: its header, pixel arrays, edges and band statistics. Trimming must precede
// the counting, since it both blanks the border and sets the edges. check_stats later recognises a
// finished image by the version region, whose name has to match what update_stats writes.
constexpr char kVersionPrefix[] = "Balance Wizard Version ";
constexpr char kQuadPrefix[] = "Balance Wizard Quad ";
constexpr char kWizard[] = "Balance Wizard";
// The bit pattern of FLT_MAX in IEEE single precision, the same value load_image_array sets as the
// algorithm's NullValue. The two have to agree for blank cells to be recognised.
constexpr uint32_t kNullBits = 0x7F7FFFFF;

// Compares bits and not values, so exactly this one pattern counts as null; NaN and infinity do
// not. The memcpy reads the bits without breaking the aliasing rules.
bool is_null(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits == kNullBits;
}

// Ignores case and needs at least one character before the extension.
bool ends_with_alg(const char *name) {
    const size_t n = std::strlen(name);
    return n > 4 && KSS_strcasecmp(name + n - 4, ".alg") == 0;
}

// The header an image's statistics go to: an algorithm's beside it, "NAME_vds.kss".
std::string stats_target(const char *name) {
    // A dataset keeps its statistics in its own header; scene.alg sends them to scene_vds.kss.
    if (!ends_with_alg(name))
        return name;
    char *stem = KSM_strip_ext(name);
    std::string target = std::string(stem != nullptr ? stem : name) + "_vds.kss";
    safe_free(stem);
    return target;
}

std::string file_part(const char *name) {
    char *f = KSM_get_filename(name);
    std::string s = f != nullptr ? f : name;
    safe_free(f);
    return s;
}

int read_header(DatasetHeader **header, const char *name) {
    return ends_with_alg(name) ? eg_dshdr_alg_or_kss(header, name) : eg_dshdr(header, name);
}

// At least one element is requested, so an image without bands does not ask for an empty block.
double *values(int n) {
    return static_cast<double *>(
        calloc_or_null(static_cast<size_t>(n > 0 ? n : 1), sizeof(double)));
}

// The caller owns the region until KSS_add_region accepts it. A name that ea_regioninfo may have
// set is freed before the new one goes in.
RegionInfo *new_region(int32_t type, const char *name) {
    RegionInfo *r = nullptr;
    ea_regioninfo(&r);
    r->Type = type;
    safe_free(r->RegionName);
    r->RegionName = strsave(name);
    return r;
}

// With lists set, each band gets room for a minimum, a maximum and a mean, as the quads need. The
// "Image" polygon carries just the band count.
Stats *new_stats(int bands, bool lists) {
    Stats *s = nullptr;
    ea_msstats(&s);
    s->SubsampleRate = 1;
    s->PriorProbability = 0;
    s->NumberOfBands = bands;
    if (lists) {
        s->MinimumValue = values(bands);
        s->MaximumValue = values(bands);
        s->MeanValue = values(bands);
    }
    return s;
}

RegionPoint *point(double x, double y) {
    auto *p = static_cast<RegionPoint *>(malloc_or_die(sizeof(RegionPoint)));
    p->next = nullptr;
    p->x = x;
    p->y = y;
    return p;
}

} // namespace

namespace KSM {

// Looks for a region named like "Balance Wizard Version 30,[5,5]" that also names a source
// dataset. The quads themselves are not checked. If the version or grid in update_stats changes,
// the numbers here must change too, or freshly measured images would count as having no
// statistics.
bool HasBalanceStatistics(const DatasetHeader *header) {
    if (header == nullptr)
        return false;
    for (const RegionInfo *r = header->rasterinfo.regions; r != nullptr; r = r->next) {
        if (r->RegionName == nullptr ||
            std::strncmp(r->RegionName, kVersionPrefix, sizeof kVersionPrefix - 1) != 0)
            continue;
        int version = 0, rows = 0, columns = 0;
        // All three numbers must be read before they are compared; a name that breaks off early
        // fails the count of 3 and the search goes on.
        if (std::sscanf(r->RegionName + sizeof kVersionPrefix - 1, "%d,[%d,%d]", &version, &rows,
                        &columns) == 3 &&
            version == 30 && rows == 5 && columns == 5 && r->SourceDataset != nullptr)
            return true;
    }
    return false;
}

// Polygons with a ring of points: a region holding one vertex `index` (from 1), or null.
RegionPoint *RegionVertex(const RegionInfo *region, int index) {
    // Walks the first ring only. Index 1 gives its first point, and a ring with fewer points than
    // index gives null, which callers have to expect.
    if (region == nullptr || region->subregions == nullptr)
        return nullptr;
    RegionPoint *p = region->subregions->points;
    for (int i = 1; p != nullptr && i < index; ++i)
        p = p->next;
    return p;
}

} // namespace KSM

// Returns how many images lack statistics and lists them. If a header cannot be opened or is not
// raster, it stops there and returns the count reached so far, without the list.
int CKSMBalanceUt::check_stats() {
    int count = 0;
    for (size_t i = 0; i < m_files.size(); ++i) {
        BalanceFileStruct *e = m_files[i];
        e->has_stats = 0;
        DatasetHeader *h = nullptr;
        if (read_header(&h, e->name != nullptr ? e->name : "") != 0 || h == nullptr) {
            report_error("Unable to open image header:\n%s\n", KSS_error_text());
            return count;
        }
        if (h->DataType != DataType_Raster) {
            report_error("Not a raster image file: %s\n", e->name);
            ef_dshdr(h);
            return count;
        }
        e->has_stats = KSM::HasBalanceStatistics(h) ? 1 : 0;
        ef_dshdr(h);
        e->header = nullptr;
        if (!e->has_stats)
            ++count;
    }
    if (count > 0) {
        report_message("NO STATISTICS:\n");
        for (size_t i = 0; i < m_files.size(); ++i)
            if (!m_files[i]->has_stats)
                report_message("%s\n", m_files[i]->name);
    }
    return count;
}

// Returns -1 as soon as a file is unwritable, unreadable or not raster, otherwise 0. Images
// finished before a failure in the second loop keep the statistics already written.
int CKSMBalanceUt::calculate_stats() {
    // Every header must be writable before any of them is written.
    for (size_t i = 0; i < m_files.size(); ++i) {
        BalanceFileStruct *e = m_files[i];
        if (e->name == nullptr || e->name[0] == '\0') {
            report_error("NULL filespec passed to statistic calculation.");
            return -1;
        }
        const std::string target = stats_target(e->name);
        // The header beside an algorithm may not exist yet, in which case there is nothing to
        // test. Any other target has to be writable now.
        if ((!ends_with_alg(e->name) || fileexists(target.c_str())) && !canwrite(target.c_str())) {
            report_error("File %s is read only.\nNeed to be able to write to image header file "
                         "to update stats.\n",
                         target.c_str());
            return -1;
        }
    }
    for (size_t i = 0; i < m_files.size(); ++i) {
        BalanceFileStruct *e = m_files[i];
        e->has_stats = 0;
        if (read_header(&e->header, e->name) != 0 || e->header == nullptr) {
            e->header = nullptr;
            report_error("Unable to open image header:\n%s\n", KSS_error_text());
            return -1;
        }
        if (e->header->DataType != DataType_Raster) {
            report_error("Not a raster image file: %s\nOnly raster (not vector) files can be "
                         "balanced.\n",
                         e->name);
            ef_dshdr(e->header);
            e->header = nullptr;
            return -1;
        }
        load_image_array(e);
        if (e->image_array.empty()) { // its reading algorithm could not be built: reported
            ef_dshdr(e->header);
            e->header = nullptr;
            continue;
        }
        find_and_trim_image_edges(e);
        const int bands = static_cast<int>(e->image_array.size());
        const int w = e->array_width, h = e->array_height;
        for (int b = 0; b < bands; ++b) {
            auto *s = new band_stats_struct;
            e->band_stats.push_back(s);
            const float *a = e->image_array[static_cast<size_t>(b)];
            for (int y = 0; y < h; ++y) {
                // Integer division sorts the rows into five bands of equal height: with h = 400,
                // row 79 falls in 0, row 80 in 1 and row 399 in 4.
                const int row = 5 * y / h;
                for (int x = 0; x < w; ++x) {
                    const float v = a[static_cast<size_t>(y) * w + x];
                    // Blanked border cells and plain zeros are both treated as no data and enter
                    // no figure.
                    if (is_null(v) || v == 0.0f)
                        continue;
                    // Quads are numbered row by row, so row 2, column 3 is quad 13. The same
                    // formula is used when the values are stored and printed.
                    const int q = 5 * row + 5 * x / w;
                    ++s->counts[q];
                    // Until the division further down, centre holds a running sum.
                    s->centre[q] += v;
                    // Values are truncated to their bin, so 0.4 counts in bin 0. Values outside
                    // this range still enter the sum, minimum and maximum, but not the histogram.
                    if (v > 0 && v < 256)
                        ++s->histograms[q][static_cast<int>(v)];
                    if (v < s->minimum[q])
                        s->minimum[q] = v;
                    if (v > s->maximum[q])
                        s->maximum[q] = v;
                }
            }
            double sum = 0;
            int with = 0;
            for (int q = 0; q < 25; ++q)
                if (s->counts[q] > 0)
                    sum += s->centre[q] / s->counts[q], ++with;
            // The mean of the quad means, each quad weighing the same however many cells it has.
            // Quads without data take it over, so they do not pull the balance to one side; if no
            // quad has data, 1.0 stands in.
            const double mean = with > 0 ? sum / with : 1.0;
            for (int q = 0; q < 25; ++q) {
                if (s->counts[q] > 0)
                    s->centre[q] /= s->counts[q];
                else
                    s->centre[q] = mean, s->counts[q] = 1;
            }
            for (int q = 0; q < 25; ++q) {
                // Percentiles are taken just for quads within the byte range, where the bins cover
                // the data. Others keep their true extremes and their mean. The negated form also
                // skips a quad whose limits are NaN.
                if (!(s->minimum[q] >= 0 && s->maximum[q] <= 255))
                    continue;
                long total = 0;
                for (int bin = 0; bin < 256; ++bin)
                    total += s->histograms[q][bin];
                // Too few cells for a percentile, so a fixed range around the centre is used: a
                // centre of 40 gives -24 to 104.
                if (total < 10) {
                    s->minimum[q] = s->centre[q] - 64;
                    s->maximum[q] = s->centre[q] + 64;
                    continue;
                }
                // Limits at 5, 50 and 95 percent of the counted cells; 1000 cells give 50, 500 and
                // 950. The upper limit stays below total, so the loop below is sure to reach it
                // and set the maximum.
                const long lower = 5 * total / 100, half = total / 2, upper = 95 * total / 100;
                long running = 0;
                for (int bin = 0; bin < 256; ++bin) {
                    // At this point running counts the cells in lower bins. If bins below 11 hold
                    // 40 cells and bin 11 holds 30, bin 11 still passes with 40 <= 50 but bin 12
                    // fails with 70, so the minimum is 11.
                    if (running <= lower)
                        s->minimum[q] = bin;
                    // Replaces the mean by the median bin, which a few very bright or dark cells
                    // hardly move.
                    if (running < half)
                        s->centre[q] = bin;
                    running += s->histograms[q][bin];
                    if (running > upper) {
                        s->maximum[q] = bin;
                        break;
                    }
                }
            }
        }
        // One line per row of quads, with the five centres of each band side by side.
        for (int r = 0; r < 5; ++r) {
            std::string line;
            for (int b = 0; b < bands; ++b) {
                char text[64];
                std::snprintf(text, sizeof text, b == 0 ? "Band: [%d]" : "    [%d]", b + 1);
                line += text;
                for (int c = 0; c < 5; ++c) {
                    std::snprintf(text, sizeof text, "%10.1f",
                                  e->band_stats[static_cast<size_t>(b)]->centre[5 * r + c]);
                    line += text;
                }
            }
            report_message("%s\n", line.c_str());
        }
        report_message("Image Top-Left [x,y] is [%d,%d], Bottom-Right [x,y] is [%d,%d]\n", e->left,
                       e->top, e->right, e->bottom);
        // This may rename the entry and it changes the header, so it comes before the layer list
        // is updated. The header is freed last because both steps use it.
        update_stats(e);
        e->free_arrays();
        if (m_files.LayerListPtr() != nullptr)
            m_files.UpdateLayerListDatasetHeader(*e);
        ef_dshdr(e->header);
        e->header = nullptr;
    }
    return 0;
}

// Builds an algorithm with one pseudocolour stream per band, covering the whole image. The caller
// frees it with ef_algorithm; null means the failure has been reported and nothing is left to
// free.
Algorithm *CKSMBalanceUt::construct_algorithm(BalanceFileStruct *e) {
    Algorithm *a = nullptr;
    df_algorithm(&a);
    a->surfaces->ColorMode = ColorMode_PSEUDO;
    // The default contents are released before the coordinate space is copied over them.
    ef_coordspace_contents(&a->coordspace);
    if (cp_coordspace_noalloc(&a->coordspace, &e->header->coordspace) != 0) {
        report_error("Coordinate conversion failure: %s\n", KSS_error_text());
        ef_algorithm(a);
        return nullptr;
    }
    const RasterInfo &ri = e->header->rasterinfo;
    // The extents run from the first to the last cell, both counted from 0, so 1000 cells per line
    // end at cell 999.
    if (cvt_cell_to_coord(e->header, 0, 0, &a->TopLeftCorner) != 0 ||
        cvt_cell_to_coord(e->header, ri.NrOfCellsPerLine - 1, ri.NrOfLines - 1,
                          &a->BottomRightCorner) != 0) {
        report_error("%s\n", KSS_error_text());
        ef_algorithm(a);
        return nullptr;
    }
    Stream *last = nullptr;
    for (int b = 1; b <= ri.NrOfBands; ++b) {
        Stream *s = nullptr;
        // Band 1 takes over the stream already present in the surface. Later bands are linked
        // behind the previous one in both directions, which keeps the stream order equal to the
        // band order.
        if (b == 1 && a->surfaces->streams != nullptr) {
            s = a->surfaces->streams;
        } else {
            df_stream(&s, Stream_Pseudo);
            s->previous = last;
            last->next = s;
        }
        last = s;
        char band[16];
        // Band numbers are passed as text. Each field below gets its own copy, since each is freed
        // separately.
        std::snprintf(band, sizeof band, "%d", b);
        s->Type = Stream_Pseudo;
        s->TurnedOff = 0;
        safe_free(s->Dataset);
        s->Dataset = strsave(e->name);
        safe_free(s->Description);
        s->Description = strsave(band);
        s->formula.args[0].StreamInput = 1;
        safe_free(s->formula.args[0].BandNumber);
        s->formula.args[0].BandNumber = strsave(band);
        // Transforms would rescale the values, while the statistics need the data as stored. Each
        // one is unlinked before it is freed, so freeing it cannot reach the rest of the list.
        while (s->transforms != nullptr) {
            Transform *t = s->transforms;
            s->transforms = t->next;
            t->next = nullptr;
            ef_transform(t);
        }
    }
    return a;
}

// Fills e->image_array with one block per band, row by row, at reduced size. If no algorithm can
// be built the array stays empty, which calculate_stats takes as a sign to skip the image.
void CKSMBalanceUt::load_image_array(BalanceFileStruct *e) {
    Algorithm *a = construct_algorithm(e);
    if (a == nullptr)
        return;
    a->NullValue = FLT_MAX;
    const RasterInfo &ri = e->header->rasterinfo;
    const int64_t cells = ri.NrOfCellsPerLine, lines = ri.NrOfLines;
    int64_t w = 400, h = 400;
    // The longer side becomes 400 cells and the other keeps the proportion: 8000 x 6000 gives 400
    // x 300. A very thin image, such as 100000 x 100, would round to 0 lines and is raised to 1
    // below.
    if (cells > lines)
        h = cells > 0 ? lines * 400 / cells : 1;
    else
        w = lines > 0 ? cells * 400 / lines : 1;
    e->array_width = static_cast<int32_t>(w > 0 ? w : 1);
    e->array_height = static_cast<int32_t>(h > 0 ? h : 1);
    const size_t count = static_cast<size_t>(e->array_width) * e->array_height;
    // The cells start at zero, which the statistics ignore, so lines that are not read after an
    // error do not distort them.
    for (int b = 0; b < ri.NrOfBands; ++b)
        e->image_array.push_back(new float[count]());
    a->OutputType = CellType_IEEE4ByteReal;
    a->OutputWidth = e->array_width;
    a->OutputHeight = e->array_height;
    a->DotsPerInchAcross = a->DotsPerInchDown = 100.0;
    a->XOffset = a->YOffset = 0;
    a->CanvasTopLeft = Dscoord{};
    a->CanvasBottomRight = Dscoord{};
    adjust_for_aspect(a, 100.0, 100.0);
    char *error = nullptr;
    VDataset *vds = vds_open_alg_tods(a, &error, nullptr, nullptr);
    if (vds == nullptr) {
        report_error("%s", error != nullptr ? error : "");
        safe_free(error);
        ef_algorithm(a);
        return;
    }
    std::vector<void *> buffers(e->image_array.size());
    for (int y = 0; y < e->array_height; ++y) {
        // One pointer per band, each at the start of line y in its block, so a single read fills
        // that line for all bands.
        for (size_t b = 0; b < buffers.size(); ++b)
            buffers[b] = e->image_array[b] + static_cast<size_t>(y) * e->array_width;
        // A failed line ends the reading but keeps the lines above it.
        if (vds_read(vds, buffers.data(), nullptr, 0) != 0) {
            report_error("Error: Unable to read line %d of image.\nStats calculations failed "
                         "while reading image file\n",
                         y);
            break;
        }
    }
    // The dataset was opened from the algorithm, so it is closed before the algorithm is freed.
    vds_close(&vds);
    ef_algorithm(a);
}

// Finds how deep the border reaches on each side, blanks it and converts the remaining area to
// full-size cells. The four limits move inwards only, so the deepest border found in any scanned
// row or column decides.
void CKSMBalanceUt::find_and_trim_image_edges(BalanceFileStruct *e) {
    const int W = e->array_width, H = e->array_height;
    const int bands = static_cast<int>(e->image_array.size());
    int top = 0, left = 0, bottom = H - 1, right = W - 1;
    enum Kind { Border, Image, Tolerated };
    // Judges a cell by its darkest and brightest band against tolerance t. Nulls are left out of
    // both, so a cell that is null in all bands keeps 255 and 0 and counts as border.
    auto kind = [&](int x, int y, double t) {
        double mn = 255.0, mx = 0.0;
        for (int b = 0; b < bands; ++b) {
            const float v = e->image_array[static_cast<size_t>(b)][static_cast<size_t>(y) * W + x];
            if (v < mn)
                mn = v;
            if (!is_null(v) && v > mx)
                mx = v;
        }
        // Border is nearly black or nearly white in all bands: 3, 7, 5 and 250, 252, 249 both pass
        // with t = 10.
        if ((mx <= t && mn >= 0) || (mn >= 245 && mx <= 255))
            return Border;
        // A spread of more than 10 between bands means colour and therefore image, as with 90,
        // 120, 60. An even grey such as 100, 104, 98 could be either, so it is tolerated. A single
        // band has no spread to judge by, so anything that is not border is image.
        if (mx - mn > 10 || bands == 1)
            return Image;
        return Tolerated;
    };
    // Scans one run of cells; `step` gives the cell and reports whether it continues.
    auto scan = [&](auto &&at, int from, auto &&more, int delta, auto &&set) {
        bool tolerated = false;
        for (int i = from; more(i); i += delta) {
            int x = 0, y = 0;
            double t = 10;
            at(i, x, y, t);
            const Kind k = kind(x, y, t);
            if (k == Image)
                break;
            // One grey cell is accepted as part of the border, a second one directly after it ends
            // the run. A border cell in between clears the flag.
            if (k == Tolerated) {
                if (tolerated)
                    break;
                tolerated = true;
            } else {
                tolerated = false;
            }
            set(i);
        }
    };
    // Within 7 percent of an edge, and between 40 and 60 percent along it, the scans below raise
    // the dark tolerance from 10 to 18.
    const int h07 = static_cast<int>(0.07 * H), h93 = static_cast<int>(0.93 * H);
    const int w07 = static_cast<int>(0.07 * W), w93 = static_cast<int>(0.93 * W);
    const int w4 = static_cast<int>(0.4 * W), w6 = static_cast<int>(0.6 * W);
    const int h4 = static_cast<int>(0.4 * H), h6 = static_cast<int>(0.6 * H);
    // Only the middle half of the columns is scanned, so the corners have no say. Each scan starts
    // 3 cells before the limit found so far: with top = 12 it starts at row 9, and border down to
    // row 14 moves top to 15. If row 9 is already image, the column changes nothing.
    for (int x = W / 4; x < 3 * W / 4; ++x) {
        const bool middle = x > w4 && x < w6;
        scan([&](int y, int &cx, int &cy,
                 double &t) { cx = x, cy = y, t = y < h07 && middle ? 18 : 10; },
             std::max(top - 3, 0), [&](int y) { return y < H / 8; }, 1,
             [&](int y) { top = std::max(top, y + 1); });
        // From the bottom upwards, and like the top limited to an eighth of the height, so a dark
        // picture cannot be trimmed away entirely.
        scan([&](int y, int &cx, int &cy,
                 double &t) { cx = x, cy = y, t = y > h93 && middle ? 18 : 10; },
             std::min(bottom + 3, H - 1), [&](int y) { return y > 7 * H / 8; }, -1,
             [&](int y) { bottom = std::min(bottom, y - 1); });
    }
    // The same for left and right, over the middle half of the rows.
    for (int y = H / 4; y < 3 * H / 4; ++y) {
        const bool middle = y > h4 && y < h6;
        scan([&](int x, int &cx, int &cy,
                 double &t) { cx = x, cy = y, t = x < w07 && middle ? 18 : 10; },
             std::max(left - 3, 0), [&](int x) { return x < W / 8; }, 1,
             [&](int x) { left = std::max(left, x + 1); });
        scan([&](int x, int &cx, int &cy,
                 double &t) { cx = x, cy = y, t = x > w93 && middle ? 18 : 10; },
             std::min(right + 3, W - 1), [&](int x) { return x > 7 * W / 8; }, -1,
             [&](int x) { right = std::min(right, x - 1); });
    }
    float null_value = 0;
    std::memcpy(&null_value, &kNullBits, sizeof null_value);
    // The limit rows and columns are blanked too, so one more line of cells goes on each side even
    // where no border was found.
    for (float *a : e->image_array)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (y <= top || y >= bottom || x <= left || x >= right)
                    a[static_cast<size_t>(y) * W + x] = null_value;
    const int64_t cells = e->header->rasterinfo.NrOfCellsPerLine;
    const int64_t lines = e->header->rasterinfo.NrOfLines;
    // left + 1 is the first column that was not blanked. With W = 400 and 8000 cells per line,
    // left = 10 gives 11 * 8000 / 400 = 220. The 64-bit cells keeps the product from overflowing
    // on wide images.
    e->left = static_cast<int32_t>((left + 1) * cells / W);
    // right - 1 is the last column kept; right = 395 gives 394 * 20 = 7880 in the same image.
    e->right = static_cast<int32_t>((right - 1) * cells / W);
    e->top = static_cast<int32_t>((top + 1) * lines / H);
    e->bottom = static_cast<int32_t>((bottom - 1) * lines / H);
}

// Replaces the earlier statistics regions in the header and then saves it. If a region cannot be
// added, it returns before ep_dshdr is reached.
void CKSMBalanceUt::update_stats(BalanceFileStruct *e) {
    DatasetHeader *h = e->header;
    // Names are collected first and deleted afterwards, because deleting changes the list being
    // walked.
    std::vector<std::string> wizard;
    for (const RegionInfo *r = h->rasterinfo.regions; r != nullptr; r = r->next)
        if (r->Type == Region_Class && r->RegionName != nullptr &&
            std::strncmp(r->RegionName, kWizard, sizeof kWizard - 1) == 0)
            wizard.emplace_back(r->RegionName);
    for (const std::string &name : wizard)
        KSS_delete_region(h, name.c_str());
    const int bands = h->rasterinfo.NrOfBands;
    const std::string source = file_part(e->name);
    // Hands a region to the header, replacing one of the same name. On failure the region is still
    // owned here and is freed, so the caller must not use it after a false result.
    auto add = [&](RegionInfo *r) {
        KSS_delete_region(h, r->RegionName);
        if (KSS_add_region(h, r) != 0) {
            report_error("For region: %s:\n%s\n", r->RegionName, KSS_error_text());
            ef_regioninfo(r);
            return false;
        }
        return true;
    };
    char name[64];
    // Produces the name HasBalanceStatistics parses, "Balance Wizard Version 30,[5,5]".
    std::snprintf(name, sizeof name, "%s%d,[%d,%d]", kVersionPrefix, 30, 5, 5);
    RegionInfo *version = new_region(Region_Class, name);
    version->ClassNumber = 0;
    version->SourceDataset = strsave(source.c_str());
    if (!add(version))
        return;
    RegionInfo *image = new_region(Region_Polygon, "Image");
    image->SourceDataset = strsave(source.c_str());
    image->colour = RGBcolour{0xFD02, 0xFD02, 0xFD02};
    image->stats = new_stats(bands, false);
    auto *ring = static_cast<SubRegion *>(malloc_or_die(sizeof(SubRegion)));
    ring->next = nullptr;
    // calculate_clips reads these corners by position, so the order top left, top right, bottom
    // right, bottom left has to stay.
    ring->points = point(e->left, e->top);
    ring->points->next = point(e->right, e->top);
    ring->points->next->next = point(e->right, e->bottom);
    ring->points->next->next->next = point(e->left, e->bottom);
    image->subregions = ring;
    if (!add(image))
        return;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            // Row and column count from 0 in the name, and the class number is the quad index:
            // "[2,3]" goes with class 13.
            std::snprintf(name, sizeof name, "%s[%d,%d]", kQuadPrefix, r, c);
            RegionInfo *quad = new_region(Region_Class, name);
            quad->ClassNumber = 5 * r + c;
            quad->stats = new_stats(bands, true);
            // Bounded by both counts, since the header's band count and the number of bands
            // measured come from different places.
            for (int b = 0; b < bands && b < static_cast<int>(e->band_stats.size()); ++b) {
                const band_stats_struct *s = e->band_stats[static_cast<size_t>(b)];
                quad->stats->MinimumValue[b] = s->minimum[5 * r + c];
                quad->stats->MaximumValue[b] = s->maximum[5 * r + c];
                quad->stats->MeanValue[b] = s->centre[5 * r + c];
            }
            if (!add(quad))
                return;
        }
    // From here on the entry stands for the header beside the algorithm, and the save below goes
    // there.
    if (ends_with_alg(e->name)) {
        const std::string target = stats_target(e->name);
        safe_free(e->name);
        e->name = strsave(target.c_str());
    }
    if (ep_dshdr(h, e->name) != 0)
        report_error("%s:\n%s\n", e->name, KSS_error_text());
}

// Writes the figures as a table next to the image. If the file cannot be opened it returns without
// a message. stats must hold one entry per band counted below.
void CKSMBalanceUt::print_stats(BalanceFileStruct *e, band_stats_struct **stats) {
    char *path = KSM_add_ext(e->name, ".csv");
    FILE *f = std::fopen(path != nullptr ? path : "", "w");
    safe_free(path);
    if (f == nullptr)
        return;
    // The pixel arrays give the band count while they are loaded; after that the statistics do.
    const int bands =
        static_cast<int>(e->image_array.size() > 0 ? e->image_array.size() : e->band_stats.size());
    std::fprintf(f, "Stats for : %s\n", e->name);
    std::fprintf(f, "Image Top-Left [x y] is [%d %d]. Bottom-Right [x y] is [%d %d]\n", e->left,
                 e->top, e->right, e->bottom);
    std::fprintf(f, "Stats Nx, Ny = %d,%d\n", e->array_width, e->array_height);
    for (int b = 0; b < bands; ++b)
        std::fprintf(f, "Band[%d],,,,,", b + 1);
    std::fprintf(f, "\nAverage:\n");
    // Prints one 5 x 5 table per band, side by side with an empty column after each; value picks
    // the figure from a band and a quad index.
    auto block = [&](auto value) {
        for (int r = 0; r < 5; ++r) {
            for (int b = 0; b < bands; ++b) {
                for (int c = 0; c < 5; ++c)
                    std::fprintf(f, "%10.1f,", value(stats[b], 5 * r + c));
                std::fprintf(f, ",");
            }
            std::fprintf(f, "\n");
        }
    };
    // Although the heading says average, this is the median for quads that went through the
    // percentile step.
    block([](const band_stats_struct *s, int q) { return s->centre[q]; });
    std::fprintf(f, "\nMinimum:\n");
    block([](const band_stats_struct *s, int q) { return s->minimum[q]; });
    std::fprintf(f, "\nMaximum:\n");
    block([](const band_stats_struct *s, int q) { return s->maximum[q]; });
    std::fprintf(f, "\nMaximum less Minimum:\n");
    block([](const band_stats_struct *s, int q) { return s->maximum[q] - s->minimum[q]; });
    std::fprintf(f, "\nAverage based on Maximum and Minimum:\n");
    block([](const band_stats_struct *s, int q) {
        // Halfway between the limits: 40 and 200 give 120.
        return s->minimum[q] + (s->maximum[q] - s->minimum[q]) / 2;
    });
    std::fprintf(f, "\nHistograms:\n");
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 5; ++c)
            for (int b = 0; b < bands; ++b) {
                // Each line holds one quad of one band, a label followed by its 256 bin counts,
                // with a blank line after each row of quads.
                std::fprintf(f, "[%d %d B:%d]", r, c, b);
                for (int bin = 0; bin < 256; ++bin)
                    std::fprintf(f, ",%d", stats[b]->histograms[5 * r + c][bin]);
                std::fprintf(f, "\n");
            }
        std::fprintf(f, "\n");
    }
    std::fclose(f);
}
