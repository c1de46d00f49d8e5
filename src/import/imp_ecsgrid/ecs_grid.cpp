// ECS binary grid files. Offsets of the directory record: number of grids (VAX real) at 4, then
// 16 bytes a grid from 16: name (8 characters), logical record (VAX real) and block count (VAX
// real). A grid's header record is followed by its 8-record block map and its data blocks; each
// data block holds 16 columns of 16 values, columns from the west, values from the south.

#include "ecs_grid.h"

#include "classic_run.h"
#include "import_common.h"

#include "kestrum/import/import_framework.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/numbers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrum::imp {

namespace {

// The range is tested before the cast because converting an out-of-range or non-finite value to an
// integer is undefined. Fractions are cut off. The -1 for a bad value is harmless to callers: the
// directory reader raises a negative count to 0, and import_grid refuses a negative logical
// record.
int32_t vax_count(const unsigned char *bytes) {
    const double v = convert_float(bytes);
    // Counts beyond the 32-bit range are no counts.
    return std::isfinite(v) && v > -2147483648.0 && v < 2147483647.0 ? static_cast<int32_t>(v) : -1;
}

// Each byte is widened to unsigned before its shift, so a high top byte does not overflow a signed
// int. Bytes 00 01 00 00 give 256.
int32_t le_int(const unsigned char *b) {
    return static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                                uint32_t{b[3]} << 24);
}

} // namespace

// Fails only when the record is short, which includes the -1 of a failed read. Entries are not
// judged here: an unusable name or record number stays in the list until import_grid reaches it.
bool read_ecs_directory(const unsigned char *record, int64_t size, std::vector<EcsGridEntry> *out) {
    out->clear();
    if (size < kEcsRecord)
        return false;
    int32_t count = vax_count(record + 4);
    // The directory record holds at most 63 entries.
    count = std::max(0, std::min(count, (kEcsRecord - 16) / 16));
    // Entries are 16 bytes apart after the first 16: g = 2 starts at byte 48.
    for (int32_t g = 0; g < count; ++g) {
        EcsGridEntry e;
        const unsigned char *at = record + 16 + 16 * g;
        e.name.assign(reinterpret_cast<const char *>(at), 8);
        // The eight characters have no terminator. Blanks are trimmed at both ends, with a test
        // for an all-blank name, whose npos would make substr throw.
        const size_t a = e.name.find_first_not_of(" \t\r\n");
        e.name = a == std::string::npos
                     ? std::string()
                     : e.name.substr(a, e.name.find_last_not_of(" \t\r\n") - a + 1);
        // Cuts the name at its first zero byte. A name that comes out empty is refused by
        // import_grid.
        e.name.erase(std::find(e.name.begin(), e.name.end(), '\0'), e.name.end());
        e.logical = vax_count(at + 8);
        e.blocks = vax_count(at + 12);
        out->push_back(e);
    }
    return true;
}

// r must point to a whole header record. The fields are stored before the block counts are judged,
// which lets the caller print the counts it refuses. The limit of 255 matches the map, where each
// block coordinate is one byte.
bool read_ecs_header(const unsigned char *r, EcsGrid *g) {
    g->x_origin = convert_D_double(r);
    g->y_origin = convert_D_double(r + 8);
    const double rx = convert_D_double(r + 16), ry = convert_D_double(r + 24);
    // The header gives the direction as a vector: (1, 0) is 0 degrees and (0, 1) is 90. atan2 also
    // copes with an x part of zero.
    g->rotation = std::atan2(ry, rx) * 180.0 / M_PI;
    // The header's sizes cover a block of 16 cells, so 1600 gives cells of 100.
    g->cell_x = convert_float(r + 48) / 16.0;
    g->cell_y = convert_float(r + 52) / 16.0;
    g->nbx = le_int(r + 56);
    g->nby = le_int(r + 60);
    g->null_value = convert_float(r + 336);
    return g->nbx >= 1 && g->nbx <= 255 && g->nby >= 1 && g->nby <= 255;
}

// Each pair of bytes is a block's x and y, counted from 1, and a pair of zeros ends the list. An
// entry's position in the map also tells which data record holds the block, so entries must not be
// dropped or reordered here, not even those outside the grid.
void read_ecs_map(const unsigned char *bytes, int64_t size, EcsGrid *g) {
    g->map.clear();
    for (int64_t i = 0; i + 1 < size && i + 1 < kEcsMapBytes; i += 2) {
        if (bytes[i] == 0 && bytes[i + 1] == 0)
            break;
        g->map.emplace_back(bytes[i], bytes[i + 1]);
    }
}

// x and y count from 1 and must lie within the grid, since the target position is computed without
// a check; import_grid filters the map for this.
void place_ecs_block(const unsigned char *block, int x, int y, const EcsGrid &g, GridImage *image) {
    for (int column = 0; column < 16; ++column)
        for (int k = 0; k < 16; ++k) {
            const float v = convert_float(block + 4 * (16 * column + k));
            const int32_t line = (g.nby - y + 1) * 16 - 1 - k;
            std::memcpy(image->at(line, (x - 1) * 16 + column), &v, 4);
        }
}

namespace {

using kestrum::text::format_text;

constexpr const char *kType = "ECS Binary Grid(VAX) Format\n";

// Reads size bytes at offset; the bytes read, or -1 on a failed read.
int64_t read_at(int fd, unsigned char *buffer, int64_t size, int64_t offset) {
    return read_fd_fully(fd, buffer, size, offset);
}

void print_contents(const import_info *info, const std::vector<EcsGridEntry> &grids,
                    const EcsGrid &g) {
    // build_str gathers the lines, and the pointer from the last call is the text that gets
    // printed.
    const auto add = [](const std::string &line) { return build_str(line.c_str()); };
    add("----IMPORT ECS ASCII: file Table of Contents-----\n");
    add(format_text("File name        : %s\n", info->input_name));
    add(format_text("File format      : %s\n", kType));
    add(format_text("No. of Grids     : %d\n", static_cast<int>(grids.size())));
    for (size_t i = 0; i < grids.size(); ++i)
        add(format_text(" >Grid #: %3d\tBlocks: %5d\tName: %s\n", static_cast<int>(i + 1),
                        grids[i].blocks, grids[i].name.c_str()));
    add(format_text("File description : %s\n", ""));
    add(format_text("File Origin      : %lf easting, %lf northing\n", g.x_origin, g.y_origin));
    add(format_text("File rotation    : %lf degrees anti-clockwise\n", g.rotation));
    add(format_text("Cell size        : x = %lfm, y = %lfm\n", g.cell_x, g.cell_y));
    add(format_text("# of lines       : %d\n", 16 * g.nby));
    add(format_text("# of cells       : %d\n", 16 * g.nbx));
    const char *t = add(format_text("Null Cell Value  : %lf\n", static_cast<double>(g.null_value)));
    t = add("---------------------------------------------\n");
    ix_verbose_text("%s", t);
}

// One grid: its header and map read, its dataset set up, written and closed. 0, 1 to end the
// program, or 2 after the table of contents.
int import_grid(import_info *info, int fd, int64_t file_size, const std::vector<EcsGridEntry> &all,
                size_t index, const std::string &base) {
    // Runs once for each grid on the same info, so everything that belongs to one grid must be set
    // again on each call.
    const EcsGridEntry &e = all[index];
    EcsGrid g;
    std::vector<unsigned char> header(kEcsRecord), map(kEcsMapBytes);
    const int64_t at = int64_t{e.logical} * kEcsRecord;
    // at is computed in 64 bits, so a large record number can't wrap round to a valid offset. When
    // the file size is unknown the caller passes INT64_MAX, and a position past the end then shows
    // up as a short read.
    if (e.logical < 0 || at >= file_size) {
        ix_verbose_text("Could not seek to next GRID: %d\n", static_cast<int>(index + 1));
        return 1;
    }
    if (read_at(fd, header.data(), kEcsRecord, at) != kEcsRecord) {
        import_message(info, "Errors in binary file read\n");
        return 1;
    }
    if (!read_ecs_header(header.data(), &g)) {
        import_message(info, "%s: grid %s has %d x %d blocks\n", progname, e.name.c_str(), g.nbx,
                       g.nby);
        return 1;
    }
    const int64_t mapped = read_at(fd, map.data(), kEcsMapBytes, at + kEcsRecord);
    // A short map is reported but does not end the import: the entries that arrived are used, and
    // blocks without an entry stay null. A failed read counts as an empty map.
    if (mapped != kEcsMapBytes)
        import_message(info, "Errors in binary file read!\n");
    read_ecs_map(map.data(), std::max<int64_t>(mapped, 0), &g);
    if (info->debug > 3)
        for (size_t i = 0; i < g.map.size(); ++i)
            import_message(info, "x: %-3d y: %-3d group:%-4d\n", g.map[i].first, g.map[i].second,
                           static_cast<int>(i));
    if (info->verbose)
        import_message(info, "Begin processing GRID #%d (%s)\n", static_cast<int>(index + 1),
                       e.name.c_str());

    info->output_cell_type = CellType_IEEE4ByteReal;
    // The window and sizes are put back to their starting values, so those worked out for the
    // previous grid don't carry over into this import_setup.
    info->output_first_line = info->output_last_line = info->output_lines = -1;
    info->output_first_cell = info->output_last_cell = info->output_cells = -1;
    info->input_lines = 16 * g.nby;
    info->input_first_line = 1;
    info->input_last_line = -1;
    info->input_cells = 16 * g.nbx;
    info->input_first_cell = 1;
    info->input_last_cell = -1;
    info->input_bands = 1;
    info->kind = DataType_Raster;
    info->input_bytes_per_cell = 4;
    info->cell_size_x = g.cell_x;
    info->cell_size_y = g.cell_y;
    info->registration_cell_x = 0;
    info->registration_cell_y = 16.0 * g.nby;
    info->registration_eastings = g.x_origin;
    info->registration_northings = g.y_origin;
    if (info->rotation_given)
        info->rotation = g.rotation;
    // The name becomes part of a file name: one that would leave the output's directory is
    // refused.
    if (e.name.empty() || e.name.find('/') != std::string::npos || e.name == "..") {
        import_message(info, "%s: grid #%d has the name '%s', which cannot name a file\n", progname,
                       static_cast<int>(index + 1), e.name.c_str());
        return 1;
    }
    // With base "out" and a grid named TOP, the data goes to "out_TOP" and the header to
    // "out_TOP.kss".
    const std::string data = base + "_" + e.name;
    kestrum::text::set_out(&info->output_data_name, data.c_str());
    kestrum::text::set_out(&info->output_header_name, (data + ".kss").c_str());
    // The header of the previous grid is given up, and the pointer cleared with it, before
    // import_setup runs again; otherwise info would still refer to the old one.
    ef_dshdr(info->output_header);
    info->output_header = nullptr;
    if (import_setup(info) != 0)
        return 1;
    // The contents list every grid of the directory, but origin, rotation and sizes come from this
    // grid alone. As 2 ends the caller's loop, that is the first one.
    if (info->toc_only) {
        print_contents(info, all, g);
        return 2;
    }
    if (info->debug)
        import_message(info, " >KSS header:\t%s\n >KSS data:\t%s\n", info->output_header_name,
                       info->output_data_name);
    RasterInfo &in = info->input_header->rasterinfo;
    in.NullCellValue = g.null_value;
    in.null_value_set = 1;

    // The grid starts out filled with the null value, so blocks without data need no further work.
    GridImage image;
    Outputs outputs;
    if (!start_grid_import(info, &image, 16 * g.nby, 16 * g.nbx, 4, &g.null_value, &outputs))
        return 1;
    if (info->verbose)
        import_message(info, "Number of grid blocks (x, y): (%d, %d)\n", g.nbx, g.nby);
    // Inverts the map: for each block place, the position of its entry, or -1 when it has none. If
    // a place is listed twice, the later entry wins.
    std::vector<int> index_of(static_cast<size_t>(g.nbx * g.nby), -1);
    for (size_t i = 0; i < g.map.size(); ++i) {
        const int x = g.map[i].first, y = g.map[i].second;
        // An entry outside the grid would index past index_of, so it is reported and skipped. Its
        // position in the map still counts, which keeps the record numbers of the following blocks
        // right.
        if (x < 1 || x > g.nbx || y < 1 || y > g.nby) {
            import_message(info, "%s: block (%d, %d) is outside the grid of %d x %d blocks\n",
                           progname, x, y, g.nbx, g.nby);
            continue;
        }
        // Places run along x first: in a grid 4 blocks wide, block (2, 3) has index 9.
        index_of[static_cast<size_t>((y - 1) * g.nbx + x - 1)] = static_cast<int>(i);
    }
    bool ok = true;
    std::vector<unsigned char> block(kEcsRecord);
    const int grids = static_cast<int>(all.size());
    for (int x = 1; ok && x <= g.nbx; ++x) {
        // Each grid gets an equal share of the gauge. For the second of 4 grids, halfway through
        // its columns of blocks, this gives 25 + 12 = 37.
        if (info->gui)
            ix_update_gauge(static_cast<int>(index) * 100 / grids + x * 100 / (grids * g.nbx));
        for (int y = 1; ok && y <= g.nby; ++y) {
            const int i = index_of[static_cast<size_t>((y - 1) * g.nbx + x - 1)];
            if (i >= 0) {
                // The 9 is the header record plus the 8 map records. With logical record 5, map
                // entry 3 is read from record 17.
                const int64_t where = (int64_t{e.logical} + 9 + i) * kEcsRecord;
                if (read_at(fd, block.data(), kEcsRecord, where) != kEcsRecord) {
                    import_message(info, "Errors in binary file read\n");
                    // The break leaves the loop over y, and ok then ends the loop over x.
                    ok = false;
                    break;
                }
                place_ecs_block(block.data(), x, y, g, &image);
            }
            if (info->verbose)
                import_message(info, "Input block number (x,y): (%d, %d) %s\n", x, y,
                               i >= 0 ? "-data       " : "-null       ");
            if (info->debug > 1)
                import_message(info, "block_nr(%d,%d)", x, y);
        }
    }
    // Skipped when a block could not be read, so a partly read grid is not written; ok then
    // carries the failure to finish_classic_import.
    ok = ok && image.write(&info->raster, info->lines_skipped_before, info->output_lines,
                           info->cells_skipped_before) == 0;
    RasterInfo &r = info->output_header->rasterinfo;
    r.NullCellValue = g.null_value;
    r.null_value_set = 1;
    return finish_classic_import(info, ok, outputs);
}

int run_ecs(import_info *info, int argc, char **argv) {
    if (!start_classic_import(info, argc, argv, DataType_Raster, 0))
        return 1;
    {
        // Tests only that the file opens and yields four bytes, whose values are not examined. The
        // descriptor closes with this block, before any file skip and before the input is opened
        // for the import.
        OwnedFd test;
        test.fd = open(info->input_name, O_RDONLY | O_CLOEXEC);
        if (test.fd < 0) {
            import_message(info, "Couldn't open ECS file to test!\n");
            return 1;
        }
        unsigned char first[4];
        if (read_at(test.fd, first, 4, 0) != 4) {
            import_message(info, "Errors in file test routine\n");
            return 1;
        }
    }
    if (info->verbose)
        import_message(info, "\nFile type is: %s\n", kType);
    if (info->files_to_skip > 0 && do_file_skip(info) != 0)
        return 1;
    OwnedFd input;
    input.fd = open(info->input_name, O_RDONLY | O_CLOEXEC);
    if (input.fd < 0) {
        import_message(info, "%s: Could not find input dataset '%s'\n", progname, info->input_name);
        return 1;
    }
    const int64_t size = regular_file_size(input.fd);
    std::vector<unsigned char> directory(kEcsRecord);
    std::vector<EcsGridEntry> grids;
    // read_at is an argument, so it has filled the directory before read_ecs_directory starts, and
    // its byte count arrives as the size to check.
    if (!read_ecs_directory(directory.data(), read_at(input.fd, directory.data(), kEcsRecord, 0),
                            &grids)) {
        import_message(info, "Errors in binary file read\n");
        return 1;
    }
    if (info->debug) {
        import_message(info, "\nTotal GRIDS(%d):\n", static_cast<int>(grids.size()));
        for (size_t i = 0; i < grids.size(); ++i)
            import_message(info, " >Grid #: %3d\tLogical: %8d\tGrid Blocks: %8d\tName: %s\n",
                           static_cast<int>(i + 1), grids[i].logical, grids[i].blocks,
                           grids[i].name.c_str());
        import_message(info, "\n");
    }
    if (grids.empty()) {
        import_message(info, "%s: the file holds no grid\n", progname);
        return 1;
    }
    // Every grid's output is named after the output the command line gives.
    char *stripped =
        KSM_strip_ext(info->output_header_name ? info->output_header_name : info->output_data_name);
    // Copied once before the loop because import_grid replaces both output names. Taken from info
    // inside the loop, the second grid's name would be built on the first one's.
    const std::string base = stripped ? stripped : "";
    safe_free(stripped);
    for (size_t g = 0; g < grids.size(); ++g) {
        // Grids are imported in directory order and the first failure ends the run with 1, after
        // earlier grids have already been finished. A result of 2 means the contents were printed,
        // which counts as success.
        const int rc = import_grid(info, input.fd, size < 0 ? INT64_MAX : size, grids, g, base);
        if (rc == 2)
            return 0;
        if (rc != 0)
            return 1;
    }
    return 0;
}

} // namespace

int imp_ecsgrid_main(int argc, char **argv) {
    return run_classic_program(run_ecs, argc, argv);
}

} // namespace kestrum::imp
