// imp_dted: one DTED cell, from a disk file or a tape, into a dataset of signed 16-bit
// elevations on WGS84 geographic coordinates. The posts are the centres of the dataset's cells;
// void posts are null.

#include "classic_run.h"
#include "dted_reader.h"
#include "import_common.h"

#include "kestrum/engine/raster.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/generic_file.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace kestrum::imp {

namespace {

void print_contents(const import_info *info) {
    using kestrum::text::format_text;
    const char *t = build_str("----Import DTED: file Table of Contents-----\n");
    t = build_str(format_text("File name   : %s\n", info->input_name).c_str());
    t = build_str(format_text("# of lines in image     : %d\n", info->input_lines).c_str());
    t = build_str(format_text("# of cells              : %d\n", info->input_cells).c_str());
    t = build_str(format_text("# of bands in image     : %d\n", info->input_bands).c_str());
    t = build_str("-----------------------------------------------\n");
    // The text goes through "%s" because it contains the file name, where a percent sign would
    // otherwise be taken as a format.
    ix_verbose_text("%s", t);
}

// Closes the file or tape on every return from run_dted; file stays null until the open succeeds.
struct Input {
    ksm_generic_file *file = nullptr;
    ~Input() {
        if (file)
            ksm_generic_close(file);
    }
};

// One record (or bytes of a disk file) of exactly size bytes.
bool read_exactly(ksm_generic_file *in, unsigned char *buffer, int64_t size) {
    // A short read counts as a failure, so a profile is never placed from a partly filled record.
    return read_fully(in, buffer, size) == size;
}

// The header records of a tape, copied one after the other; false after the message.
bool read_tape_header(const import_info *info, ksm_generic_file *in,
                      std::vector<unsigned char> *copy) {
    if (ksm_generic_rewind(in) != 0) {
        import_message(info, "%s: Unable to rewind tape %s\n", progname, info->input_name);
        return false;
    }
    // Filled with blanks, so whatever a short record leaves uncovered parses as 0 rather than as
    // stray bytes.
    copy->assign(80 + 80 + 648 + 2700, ' ');
    int got = 0;
    // The chain runs in tape order and stops at the first failure. The label read after skipping
    // three files overwrites the first one at byte 0; the user header label follows at 80, and,
    // one file further on, the identification record at 160 and the accuracy record at 808.
    // parse_dted_tape_header depends on these places. The tape is then left where the profiles are
    // read from.
    if (ksm_generic_read(in, copy->data(), 80, &got) != 0 || ksm_generic_fsf(in, 3) != 0 ||
        ksm_generic_read(in, copy->data(), 80, &got) != 0 ||
        ksm_generic_read(in, copy->data() + 80, 80, &got) != 0 || ksm_generic_fsf(in, 1) != 0 ||
        ksm_generic_read(in, copy->data() + 160, 648, &got) != 0 ||
        ksm_generic_read(in, copy->data() + 808, 2700, &got) != 0) {
        import_message(info, "%s: %s\n", progname, KSS_error_text());
        return false;
    }
    return true;
}

int run_dted(import_info *info, int argc, char **argv) {
    using kestrum::text::set_out;
    if (!start_classic_import(info, argc, argv, DataType_Raster, 0))
        return 1;
    int mode = 0;
    if (ksm_generic_filemode(info->input_name, &mode) != 0) {
        import_message(info, "%s: %s\n", progname, KSS_error_text());
        return 1;
    }
    // A device is read strictly forwards: its profiles are taken in sequence without seeking, and
    // their presence can't be checked beforehand.
    const bool tape = mode == KSM_FILEMODE_DEVICE;
    Input input;
    if (ksm_generic_open(&input.file, info->input_name) != 0) {
        import_message(info,
                       tape ? "%s: Error opening tape file %s\n" : "%s: Error opening file %s\n",
                       progname, info->input_name);
        return 1;
    }
    ksm_generic_file *in = input.file;
    DtedCell cell;
    std::vector<unsigned char> head;
    // -1 stands for an unknown size and switches off the length check below.
    const int64_t size = tape ? -1 : regular_file_size(info->input_name);
    if (tape) {
        if (!read_tape_header(info, in, &head))
            return 1;
        parse_dted_tape_header(head.data(), head.size(), &cell);
    } else {
        head.resize(4096);
        const int64_t got = read_fully(in, head.data(), static_cast<int64_t>(head.size()));
        // Shrinks to the bytes that arrived, or to none after a failed read. The missing fields
        // then parse as blanks, and a cell without rows or columns is refused below.
        head.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
        parse_dted_header(head.data(), head.size(), &cell);
    }
    // Every profile must be in the file before anything is made of it.
    if (cell.rows < 1 || cell.columns < 1 || !cells_fit(cell.rows, cell.columns) ||
        (size >= 0 && size < cell.data_start + cell.columns * cell.record_bytes())) {
        // Names the first column, counted from 0, that is not wholly in the file. With 1201 rows a
        // record takes 2414 bytes, so 24,145 bytes after data_start hold ten whole profiles and
        // the message names column 10.
        const int64_t fit = size < cell.data_start || cell.rows < 1
                                ? 0
                                : (size - cell.data_start) / cell.record_bytes();
        import_message(info, "%s: Error reading column %d\n", progname,
                       static_cast<int>(std::min<int64_t>(fit, INT32_MAX)));
        return 1;
    }
    set_one_band_input(info, 2, CellType_Signed16BitInteger, cell.rows, cell.columns);
    set_out(&info->datum, "WGS84");
    set_out(&info->projection, "GEODETIC");
    // Tenths of arc seconds to degrees: an interval of 30 is 3 arc seconds, or about 0.000833
    // degrees.
    info->cell_size_x = cell.lon_interval / 10.0 / 3600.0;
    info->cell_size_y = cell.lat_interval / 10.0 / 3600.0;
    if (info->rotation_given)
        info->rotation = cell.orientation;
    if (import_setup(info) != 0)
        return 1;
    if (info->toc_only) {
        print_contents(info);
        return 0;
    }
    // The whole cell is held in memory because the file is ordered by column and the dataset is
    // written by line: no line is complete until the last profile has been placed. The grid has
    // the input's full size, and the output window is applied only by grid.write.
    GridImage grid;
    const int16_t fill = 0;
    Outputs outputs;
    if (!start_grid_import(info, &grid, cell.rows, cell.columns, 2, &fill, &outputs))
        return 1;
    std::vector<unsigned char> record(static_cast<size_t>(cell.record_bytes()));
    bool ok = true;
    for (int32_t c = 0; ok && c < cell.columns; ++c) {
        // Dividing by columns - 1 brings the gauge to 100 at the last column; a single column is
        // handled apart to avoid dividing by zero.
        if (info->gui)
            ix_update_gauge(cell.columns > 1 ? c * 100 / (cell.columns - 1) : 100);
        // On disk each profile is found from its column number, so its place does not depend on
        // earlier reads. For a tape the seek is skipped and the record must simply be the next
        // one.
        if (!tape && ksm_generic_lseek(in, cell.data_start + c * cell.record_bytes(), SEEK_SET,
                                       nullptr) != 0) {
            import_message(info, "%s: Error on lseek\n", progname);
            ok = false;
        } else if (!read_exactly(in, record.data(), cell.record_bytes())) {
            import_message(info, tape ? "%s: Error reading column %d\n" : "%s: Error on lseek\n",
                           progname, c);
            ok = false;
        } else {
            place_dted_profile(cell, c, record.data(), &grid);
        }
    }
    // Done after a failed read too, so the tape is rewound either way. The result is not needed,
    // as all reading is over.
    if (tape)
        ksm_generic_rewind(in);
    // Nothing is written unless every profile was placed; the skipped lines and cells select the
    // window from the full grid.
    ok = ok && grid.write(&info->raster, info->lines_skipped_before, info->output_lines,
                          info->cells_skipped_before) == 0;

    // Filled in before finish_classic_import, which receives ok and so learns of a failed read or
    // write.
    DatasetHeader *h = info->output_header;
    CoordSpace &cs = h->coordspace;
    set_out(&cs.datum, "WGS84");
    set_out(&cs.projection, "GEODETIC");
    cs.coordinate_type = CoordSys_LL;
    RasterInfo &r = h->rasterinfo;
    r.cellinfo.Xdimension = info->cell_size_x;
    r.cellinfo.Ydimension = info->cell_size_y;
    r.null_value_set = 1;
    r.NullCellValue = kDtedVoid;
    // The north-west post is the centre of the first cell of the window's first line.
    r.RegistrationCoord.x = cell.nw_longitude * std::numbers::pi / 180;
    // Registration coordinates are in radians, unlike the cell sizes computed above in degrees: 45
    // degrees north becomes about 0.7854.
    r.RegistrationCoord.y = cell.nw_latitude * std::numbers::pi / 180;
    // 0.5 is the centre of the input's first cell. Skipping 10 cells gives -9.5, a position left
    // of the window, so the corner post keeps its true coordinates although it is no longer in the
    // output.
    r.RegistrationCellX = 0.5 - info->cells_skipped_before;
    r.RegistrationCellY = 0.5 - info->lines_skipped_before;
    return finish_classic_import(info, ok, outputs);
}

} // namespace

int imp_dted_main(int argc, char **argv) {
    return run_classic_program(run_dted, argc, argv);
}

} // namespace kestrum::imp
