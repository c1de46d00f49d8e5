// The rectification proper of a console or child run: the checks before it, the output header,
// the free disk space, the input tile cache sized to the free memory, the engine of the warp
// type and the completed output.

#include "warp_run.h"

#include "kestrum/engine/translator.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/free_space.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/rectify/ortho.h"
#include "wavelet/wvl_compress.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace ksswarp {

namespace {

// The input's name with its extension (after the last dot of the last component) replaced.
std::string with_extension(const std::string &path, const char *ext) {
    // A dot counts only in the last path component: "scene.tif" gives "scene.kss", while
    // "/data.v2/scene" has its dot in a directory and gives "/data.v2/scene.kss".
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + ext;
    return path.substr(0, dot) + ext;
}

// Compares by name first, then by device and inode, so that two spellings of a path or a link to
// the same file also match. An empty path matches nothing, and a path that cannot be examined
// matches only its own exact spelling.
bool same_file(const std::string &a, const std::string &b) {
    if (a.empty() || b.empty())
        return false;
    if (a == b)
        return true;
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Whether the output would write over any file of the input: its header, its data file, or a
// header beside a data file named as the input.
bool output_is_input(const WarpRun &run) {
    std::vector<std::string> inputs{run.from_path, with_extension(run.from_path, ".kss")};
    // The null test is needed because check_before_run comes here before it calls
    // read_input_header.
    if (run.from_header && run.from_header->DataFile)
        inputs.emplace_back(run.from_header->DataFile);
    const std::string outputs[2] = {run.to_header_path, run.to_data_path};
    for (const std::string &o : outputs)
        for (const std::string &i : inputs)
            if (same_file(o, i))
                return true;
    return false;
}

// The output header: the input's, without its warp control, sensor information, algorithm and
// regions, in the warp's space, for the output's name, kind and size.
int build_output_header(WarpRun &run) {
    ef_dshdr(run.to_header);
    run.to_header = nullptr;
    cp_dshdr(&run.to_header, run.from_header);
    DatasetHeader *h = run.to_header;
    RasterInfo &r = h->rasterinfo;
    ef_warp_control(r.warp_control);
    r.warp_control = nullptr;
    ef_sensorinfo(r.sensor_info);
    r.sensor_info = nullptr;
    safe_free(h->SensorName);
    h->SensorName = nullptr;
    ef_algorithm(h->algorithm);
    h->algorithm = nullptr;
    cp_coordspace_noalloc(&h->coordspace, warp_space(run.from_header));
    safe_free(h->Name);
    h->Name = strsave(run.to_path.c_str());
    safe_free(h->DataFile);
    h->DataFile = strsave(run.to_data_path.c_str());
    h->DataSetType =
        run.output_kind == kNativeOutput ? DataSetType_KSStorage : DataSetType_Translated;
    // The pointer copied from the input is dropped for each kind of output; only GeoTIFF then
    // looks one up by extension. An empty translator list leaves it null and so ends in the same
    // error as an unknown extension.
    r.translator = nullptr;
    if (run.output_kind == kGeoTiffOutput) {
        if (ksm_raster_get_translator_list() != nullptr)
            r.translator = find_translator_from_ext_mode(
                run.to_extension.c_str(), TRANSLATOR_READ_WRITE, TRANSLATOR_WRITE, 0);
        if (r.translator == nullptr) {
            kss_error::raster_filetype_unknown();
            warp_message(run, KSS_error_text());
            return 1;
        }
    }
    h->HeaderOffset = 0;
    // The successor is saved and the node unlinked before it is freed, so freeing one region can
    // neither reach the rest of the list nor lose it.
    while (r.regions) {
        RegionInfo *next = r.regions->next;
        r.regions->next = nullptr;
        ef_regioninfo(r.regions);
        r.regions = next;
    }
    r.NrOfLines = run.out_lines;
    r.NrOfCellsPerLine = run.out_cells;
    return 0;
}

// Compares whole file system blocks, in double so that large products cannot overflow an int.
// Three 1-byte bands of 10000 by 10000 are 300,000,000 bytes; with 4096-byte blocks that is 73243
// blocks plus 1 for the header, so 73244 free blocks are enough. Needs run.to_header to be built
// already.
int check_free_space(WarpRun &run) {
    double size = static_cast<double>(run.in_bands) * run.in_cell_bytes * run.out_lines *
                  static_cast<double>(run.out_cells);
    // A KWV output is smaller by its compression ratio; a ratio of 0 keeps the raw size.
    if (run.output_kind == kKwvOutput && run.compression_ratio != 0)
        size /= run.compression_ratio;
    uint64_t free_blocks = 0, block = 0;
    char *dir = KSM_get_dirname(run.to_path.c_str());
    const int rc = ksm_statfs(dir ? dir : ".", &free_blocks, &block);
    safe_free(dir);
    // A block size of 0 is refused here because the sizes below are divided by it.
    if (rc != 0 || block == 0) {
        warp_message(run, "ERROR: Could not get size information from TO directory");
        return 1;
    }
    const double b = static_cast<double>(block);
    const double needed = std::ceil(size / b);
    const double header = std::ceil(1024.0 / b);
    double existing = 0;
    // A native data file is replaced only once the new one is complete, so the old one still
    // takes its room while the new one is written; other outputs are written in place.
    struct stat st {};
    if (run.output_kind != kNativeOutput && run.to_header->DataFile &&
        stat(run.to_header->DataFile, &st) == 0)
        existing = std::ceil(static_cast<double>(st.st_size) / b);
    // The left side is signed floating point: when the file being replaced is larger than the new
    // one it goes negative and the check passes.
    if (header - existing + needed > static_cast<double>(free_blocks)) {
        warp_message(run, "ERROR: Insufficient free space on TO file system");
        return 1;
    }
    return 0;
}

// Reads the number after the first occurrence of the key and turns kB into bytes: "MemAvailable:
// 2048 kB" gives 2097152. A missing key gives 0.
uint64_t meminfo_value(const std::string &text, const char *key) {
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return 0;
    return std::strtoull(text.c_str() + at + std::strlen(key), nullptr, 10) * 1024;
}

// The status file of the running process has the same "Key: number kB" layout, so the same parser
// serves.
uint64_t status_value(const char *key) {
    std::ifstream in("/proc/self/status");
    std::stringstream all;
    all << in.rdbuf();
    return meminfo_value(all.str(), key);
}

} // namespace

// KSSWARP_MEMORY replaces the measurement with two byte counts separated by a space, physical
// first: "8000000 16000000". With only one number, the address space becomes 0. Otherwise
// available memory is the physical figure, and free swap is added to it for the address space.
void memory_status(uint64_t *physical, uint64_t *address_space) {
    if (const char *given = std::getenv("KSSWARP_MEMORY")) {
        char *end = nullptr;
        *physical = std::strtoull(given, &end, 10);
        *address_space = std::strtoull(end, nullptr, 10);
        return;
    }
    std::ifstream in("/proc/meminfo");
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    *physical = meminfo_value(text, "MemAvailable:");
    *address_space = *physical + meminfo_value(text, "SwapFree:");
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const uint64_t used = status_value("VmSize:");
        // Both values are unsigned, so usage at or above the limit is clamped to 0 instead of
        // wrapping to a huge headroom.
        const uint64_t headroom = limit.rlim_cur > used ? limit.rlim_cur - used : 0;
        if (headroom < *address_space)
            *address_space = headroom;
    }
}

// Decides between holding the whole input and a cache of tiles, and settles the tile width and
// grid on the way. Returns 0, or 12 when not even one tile fits beside the output strip.
int size_tile_cache(WarpRun &run, int *count) {
    uint64_t physical = 0, address_space = 0;
    memory_status(&physical, &address_space);
    const double shape = static_cast<double>(run.in_cells) / run.in_lines;
    // Share of the memory to use: an input 10000 cells wide and 1000 lines high has shape 10,
    // outside 0.2 to 5, and gets 0.55 instead of 0.75.
    const double f = shape > 0.2 && shape < 5.0 ? 0.75 : 0.55;
    const int64_t budget = static_cast<int64_t>(static_cast<double>(address_space) * f);
    const int64_t cb = run.in_cell_bytes, bands = run.in_bands;
    // Widens the tile in steps of 4 until all its bands exceed 65536 bytes or it is wider than the
    // input; the step back afterwards returns to the last width that passed. With 3 one-byte
    // bands, 64 lines and a start at 64, 344 cells make 66048 bytes, so the width becomes 340
    // (65280 bytes).
    while (int64_t{run.tile_width} * cb * run.tile_height * bands <= 65536 &&
           run.tile_width <= run.in_cells)
        run.tile_width += 4;
    run.tile_width -= 4;
    const int64_t input = bands * run.in_lines * cb * run.in_cells;
    run.whole_input = 0;
    auto ceil_div = [](int64_t a, int64_t b) { return (a + b - 1) / b; };
    // The whole input is held if it fits the share of physical memory, or, where
    // whole_input_allowed is set, the larger budget that counts swap.
    if (static_cast<double>(physical) * f > static_cast<double>(input) ||
        (run.whole_input_allowed && budget > input)) {
        run.tiles_across = static_cast<int>(ceil_div(run.in_cells, run.tile_width));
        run.tiles_down = static_cast<int>(ceil_div(run.in_lines, run.tile_height));
        *count = run.tiles_across * run.tiles_down;
        run.whole_input = 1;
        return 0;
    }
    if (run.warp_type == 3) {
        const double a = run.rotation * M_PI / 180.0;
        // Between 45 and 135 degrees, and likewise on the opposite side, the width is fixed at 64.
        // Elsewhere it shrinks with the cosine of twice the angle, rounded down to a multiple of 4
        // and never below 64: 340 cells at 10 degrees become 316. The grid is therefore counted
        // again below.
        if (std::fabs(std::cos(a)) < std::cos(M_PI / 4))
            run.tile_width = 64;
        else
            run.tile_width =
                std::max(64, 4 * static_cast<int>(run.tile_width * std::fabs(std::cos(2 * a)) / 4));
    }
    run.tiles_across = static_cast<int>(ceil_div(run.in_cells, run.tile_width));
    run.tiles_down = static_cast<int>(ceil_div(run.in_lines, run.tile_height));
    // Slightly more than two full rows of tiles: 7 across ask for 15.
    const int64_t wanted = static_cast<int64_t>(std::ceil(2.1 * run.tiles_across));
    const int64_t tile = int64_t{run.tile_height} * run.tile_width * cb * bands;
    const int64_t strip = int64_t{run.out_cells} * 64 * cb * bands;
    // Room for 64 output lines is set aside first. Passing this test also guarantees that the
    // division below yields at least one tile.
    if (strip + tile > budget) {
        warp_message(run, "Insufficient memory available to perform warp\n");
        return 12;
    }
    int64_t n = budget - strip < wanted * tile ? (budget - strip) / tile : wanted;
    // The padded input divided by the tile size is the number of tiles in the grid, which caps the
    // cache: a grid of 3 by 2 wants 7 tiles but gets 6.
    const int64_t all = std::max<int64_t>(
        1, ceil_div(run.in_lines, run.tile_height) * run.tile_height *
               (ceil_div(run.in_cells, run.tile_width) * run.tile_width) * cb * bands / tile);
    *count = static_cast<int>(std::min(n, all));
    return 0;
}

// Prepares run.cache in one of two forms: whole bands, mapped or loaded, or a set of tile slots.
// The engines run only after this has returned 0.
int setup_tile_memory(WarpRun &run) {
    if (int rc = size_tile_cache(run, &run.tile_count))
        return rc;
    WVLkwvSetConfig(0, 0);
    TileCache &c = run.cache;
    c.line_pointers.assign(static_cast<size_t>(run.in_bands), nullptr);
    c.spare_cell.assign(8, 0);
    c.last = nullptr;
    if (run.whole_input) {
        // A nonzero result means the mapping worked and no buffers are needed; otherwise one
        // buffer per band is allocated and filled.
        if (map_whole_input(run))
            return 0;
        const size_t bytes = static_cast<size_t>(run.in_cells) * static_cast<size_t>(run.in_lines) *
                             static_cast<size_t>(run.in_cell_bytes);
        for (int b = 0; b < run.in_bands; ++b)
            c.owned.push_back(static_cast<unsigned char *>(malloc_or_die(bytes)));
        // Copies the pointers, not the cells: both lists name the same buffers, which must be
        // freed only once.
        c.whole = c.owned;
        c.whole_line_bytes =
            static_cast<size_t>(run.in_cells) * static_cast<size_t>(run.in_cell_bytes);
        return load_whole_input(run);
    }
    c.slots.resize(static_cast<size_t>(run.tile_count));
    init_tile_lru(run);
    const size_t bytes = static_cast<size_t>(run.tile_width) *
                         static_cast<size_t>(run.tile_height) *
                         static_cast<size_t>(run.in_cell_bytes);
    for (TileSlot &slot : c.slots) {
        slot.bands = static_cast<unsigned char **>(
            malloc_or_die(sizeof(unsigned char *) * static_cast<size_t>(run.in_bands)));
        for (int b = 0; b < run.in_bands; ++b)
            slot.bands[b] = static_cast<unsigned char *>(malloc_or_die(bytes));
        // No tile has a negative position, so -1 marks the slot as empty; slot_of_tile below uses
        // -1 in the same way for tiles without a slot.
        slot.column = slot.row = -1;
    }
    c.slot_of_tile.assign(
        static_cast<size_t>(run.tiles_across) * static_cast<size_t>(run.tiles_down), -1);
    return 0;
}

// The order matters: the checks on paths and overwriting come before the input is read, the output
// header is built from the input header, and the free space check reads that output header. Each
// failure is reported to the user before returning nonzero.
int check_before_run(WarpRun &run) {
    if (run.from_path.empty()) {
        warp_message(run, "No FROM dataset specified");
        return 1;
    }
    if (run.to_path.empty()) {
        warp_message(run, "No TO dataset specified");
        return 1;
    }
    if (output_is_input(run)) {
        warp_message(run, "FROM and TO datasets have same name - this is not allowed");
        return 1;
    }
    DatasetHeader *existing = nullptr;
    // The data file the run would replace counts as well, also without a header beside it.
    struct stat data_stat {};
    const std::string &data_path = run.to_data_path;
    const bool data_exists = !data_path.empty() && stat(data_path.c_str(), &data_stat) == 0 &&
                             S_ISREG(data_stat.st_mode);
    if ((eg_dshdr(&existing, run.to_path.c_str()) == 0 || data_exists) && !run.overwrite) {
        ef_dshdr(existing);
        warp_message(run, "TO dataset already exists. Please delete it and its \ndataset header "
                          "file, and rerun the rectification. Exiting.\n");
        return 1;
    }
    ef_dshdr(existing);
    if (int rc = read_input_header(run)) {
        // The recorded error text is added only if its code is the one just returned, so that a
        // message left by an earlier error is not shown.
        const bool recorded = KSS_error.code == rc;
        const std::string text =
            std::string("Invalid FROM dataset specified:\n") + (recorded ? KSS_error_text() : "");
        warp_message(run, text.c_str());
        return 1;
    }
    if (check_map_spaces(run) != 0)
        return 1;
    if (int rc = check_coefficients(run))
        return rc;
    // Type 6 shares the engine of type 5 but does not go through this check.
    if (run.warp_type == 5) {
        if (int rc = KSMortho_check_requirments(run.from_header)) {
            show_failure(run, rc);
            return 1;
        }
    }
    // Written as a negated comparison so that NaN is rejected along with zero and negative sizes.
    if (!(run.cell_width > 0.0)) {
        warp_message(run, "Output cell width must be larger than 0.0");
        return 1;
    }
    if (!(run.cell_height > 0.0)) {
        warp_message(run, "Output cell height must be larger than 0.0");
        return 1;
    }
    if (run.out_cells <= 1) {
        warp_message(run,
                     "With this cell width, output dataset would be 1 \nor less cells in width");
        return 1;
    }
    if (run.out_lines <= 1) {
        warp_message(run,
                     "With this cell height, output dataset would be 1 \nor less lines in height");
        return 1;
    }
    if (build_output_header(run) != 0)
        return 1;
    return check_free_space(run);
}

// Returns 0 or 1, whatever code a step gave. Failures before open_output leave no output to
// remove; from there on each failure path calls discard_output.
int run_warp(WarpRun &run) {
    if (check_before_run(run) != 0)
        return 1;
    if (setup_tile_memory(run) != 0)
        return 1;
    if (open_output(run) != 0) {
        discard_output(run);
        return 1;
    }
    int rc = 0;
    switch (run.warp_type) {
    case 1:
        rc = warp_polynomial(run);
        break;
    case 2:
        rc = warp_triangulation(run);
        break;
    case 3:
        rc = warp_rotation(run);
        break;
    case 4:
        rc = warp_map_to_map(run);
        break;
    case 5:
    case 6:
        rc = warp_ortho(run);
        break;
    default:
        break;
    }
    // The cache has its own failure flag, so an engine result of 0 alone does not count as
    // success.
    if (rc != 0 || run.cache.failed) {
        discard_output(run);
        return 1;
    }
    set_output_header(run);
    if (close_output(run) != 0) {
        discard_output(run);
        return 1;
    }
    return 0;
}

} // namespace ksswarp
