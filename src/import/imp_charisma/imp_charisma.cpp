// imp_charisma: a CHARISMA 3-D XYZ grid into one band of 4-byte reals. The grid's layout comes
// from the user (configuration file and prompts); a first pass over the records finds its extent,
// the data file is made at its full size (filled with the null value), and a second pass writes
// each node's value at its place. The line and cell ranges select a window of the grid.

#include "charisma_records.h"

#include "classic_run.h"
#include "import_common.h"

#include "kestrum/engine/raster.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <unistd.h>
#include <vector>

namespace kestrum::imp {

namespace {

using kestrum::text::format_text;
using kestrum::text::set_out;

// The answer to a prompt (after three newlines); empty keeps the value shown.
std::string ask(const std::string &prompt) {
    std::fputs("\n\n\n", ksm_ReturnStdOut());
    std::fflush(ksm_ReturnStdOut());
    char *answer = ix_get_string(prompt.c_str());
    // A null answer counts as an empty one. The text is copied because the buffer is freed before
    // the return.
    std::string text = answer ? answer : "";
    safe_free(answer);
    return text;
}

// The seven questions; true when an answer changed a value.
bool ask_layout(CharismaConfig *c) {
    // The copy is compared with the final values, so typing a value again that is already set does
    // not count as a change.
    const CharismaConfig before = *c;
    std::string a = ask(format_text("Press <enter> to use the default [%s] Easting/Northing units "
                                    "or Type in (M) for Meters, (D) for DeciMeters",
                                    c->divisor == 1 ? "Meters" : "Decimeters"));
    // Only the first letter counts, and anything but M or m selects decimetres.
    if (!a.empty())
        c->divisor = a[0] == 'M' || a[0] == 'm' ? 1 : 10;
    a = ask(format_text("Press <enter> to use the default [%d] orientation or Type in the "
                        "orientation code",
                        c->orientation));
    if (!a.empty())
        c->orientation = std::atoi(a.c_str());
    a = ask(format_text("Press <enter> to use the default [%.2f] rotation or Type in the rotation "
                        "value (seconds)",
                        c->rotation));
    if (!a.empty())
        c->rotation = std::atof(a.c_str());
    a = ask(format_text("Press <enter> to use the default [%.2f] Inline interval or Type in the "
                        "Inline interval (meters)",
                        c->inline_interval));
    if (!a.empty())
        c->inline_interval = std::atof(a.c_str());
    a = ask(format_text("Press <enter> to use the default [%.2f] Xline interval or Type in the "
                        "Xline interval (meters)",
                        c->xline_interval));
    if (!a.empty())
        c->xline_interval = std::atof(a.c_str());
    a = ask(format_text("Press <enter> to use the default [%d] Inline increment or Type in the "
                        "Inline increment",
                        c->inline_increment));
    // Text that is not a number becomes 0 here, which run_charisma turns down as it does negative
    // increments.
    if (!a.empty())
        c->inline_increment = std::atoi(a.c_str());
    a = ask(format_text("Press <enter> to use the default [%d] Xline increment or Type in the "
                        "Xline increment",
                        c->xline_increment));
    if (!a.empty())
        c->xline_increment = std::atoi(a.c_str());
    return c->divisor != before.divisor || c->orientation != before.orientation ||
           c->rotation != before.rotation || c->inline_interval != before.inline_interval ||
           c->xline_interval != before.xline_interval ||
           c->inline_increment != before.inline_increment ||
           c->xline_increment != before.xline_increment;
}

// Loops because pwrite may write fewer bytes than asked or be interrupted by a signal. A return of
// 0 counts as failure, or the loop might never end. The explicit offset leaves the file position
// out of play, so cells can be written in any order.
bool pwrite_all(int fd, const void *bytes, size_t count, int64_t offset) {
    const auto *p = static_cast<const unsigned char *>(bytes);
    while (count > 0) {
        const ssize_t n = ::pwrite(fd, p, count, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        count -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// The limits start inverted so that the first record sets both ends. While any is false they are
// meaningless, and subtracting them would overflow.
struct Extent {
    long min_inline = LONG_MAX, max_inline = LONG_MIN;
    long min_xline = LONG_MAX, max_xline = LONG_MIN;
    bool any = false;
};

// Settings override one another in the order struct defaults, configuration file, answers to the
// prompts. Returns 1 when a step before the data pass fails, 0 after a table of contents, and
// otherwise the status from finish_classic_import.
int run_charisma(import_info *info, int argc, char **argv) {
    if (!start_classic_import(info, argc, argv, DataType_Raster, kGuiMessages))
        return 1;
    CharismaConfig config;
    bool config_read = false;
    if (info->config_file) {
        if (FILE *cf = std::fopen(info->config_file, "re")) {
            read_charisma_config(cf, &config);
            std::fclose(cf);
            config_read = true;
        } else {
            import_message(info,
                           "%s:Warning: Unable to open Config file '%s'. Using Hardcoded default "
                           "values.\n",
                           progname, info->config_file);
            // The x flag makes fopen fail if the file exists, so one that is merely unreadable is
            // not truncated. A new file stays empty in this run; the next run can open it, keeps
            // the defaults and may fill it through the update question below.
            FILE *made = std::fopen(info->config_file, "wxe");
            if (!made)
                import_message(info, "%s:Warning: Unable to create a new config file '%s'.\n",
                               progname, info->config_file);
            else
                std::fclose(made);
        }
    }
    if (info->files_to_skip > 0 && do_file_skip(info) != 0)
        return 1;
    InputFile in(std::fopen(info->input_name, "re"));
    if (!in) {
        import_message(info, "%s: Could not open input dataset '%s'\n", progname, info->input_name);
        return 1;
    }
    const bool changed = ask_layout(&config);
    // The second pass ignores the result of charisma_place, and with an unknown code that would
    // send every node to row 0, column 0 of the grid.
    if (config.orientation < 0 || config.orientation > 7) {
        import_message(info, "%s: Orientation code %d is not one of 0 to 7\n", progname,
                       config.orientation);
        return 1;
    }
    // The increments divide the number ranges below, so 0 has no meaning and a negative one would
    // give wrong counts.
    if (config.inline_increment < 1 || config.xline_increment < 1) {
        import_message(info, "%s: Increments must be at least 1 (in-line %d, cross-line %d)\n",
                       progname, config.inline_increment, config.xline_increment);
        return 1;
    }
    if (config_read && changed &&
        ix_get_answer("Update the configuration file with the current values Y/N")) {
        config.input_file = info->input_name;
        config.output_file = info->output_header_name ? info->output_header_name : "";
        // Written beside the old file, which a failed write leaves as it was.
        FILE *cf = kestrum::open_replacing_stream(info->config_file);
        if (cf)
            write_charisma_config(cf, config);
        // Buffered text may reach the disk only in fclose, so its result decides whether the
        // update worked. A failure is only a warning and the import goes on with the values in
        // memory.
        if (!cf || std::fclose(cf) != 0)
            import_message(info, "%s:Warning: Unable to update the config file '%s': %s\n",
                           progname, info->config_file, std::strerror(errno));
    }

    ix_verbose_text("Performing initial pass to find origin and extent details\n");
    Extent e;
    char line[512];
    CharismaRecord rec;
    while (read_text_line(in.get(), line, sizeof line)) {
        if (!parse_charisma_record(line, &rec))
            continue;
        // Clamping comes before the cast because converting a double outside the range of long is
        // undefined. The cast drops fractions, so 1200.7 counts as 1200; the second pass has to
        // round the same way for its steps to agree with this extent.
        const long il = static_cast<long>(std::clamp(rec.inline_number, -1e9, 1e9));
        const long xl = static_cast<long>(std::clamp(rec.xline_number, -1e9, 1e9));
        e.min_inline = std::min(e.min_inline, il);
        e.max_inline = std::max(e.max_inline, il);
        e.min_xline = std::min(e.min_xline, xl);
        e.max_xline = std::max(e.max_xline, xl);
        e.any = true;
    }
    // Has to come before the subtractions below, which need limits set by at least one record.
    if (!e.any) {
        import_message(info, "%s: No grid records in input dataset '%s'\n", progname,
                       info->input_name);
        return 1;
    }
    long rows = static_cast<long>(
        static_cast<double>(e.max_inline - e.min_inline) / config.inline_increment + 1);
    long columns = static_cast<long>(
        static_cast<double>(e.max_xline - e.min_xline) / config.xline_increment + 1);
    double row_interval = config.inline_interval, column_interval = config.xline_interval;
    int row_increment = config.inline_increment, column_increment = config.xline_increment;
    // Codes 0 to 3 put cross-lines on the rows, as charisma_place does. Intervals and increments
    // swap with the counts so that the cell sizes set at the end belong to the right axis.
    if (config.orientation <= 3) {
        std::swap(rows, columns);
        std::swap(row_interval, column_interval);
        std::swap(row_increment, column_increment);
    }
    // Even clamped numbers allow 2,000,000,001 nodes a side, so the size is judged before byte
    // offsets are computed from it.
    if (!cells_fit(rows, columns)) {
        import_message(info, "%s: Grid of %ld rows and %ld columns is too large\n", progname, rows,
                       columns);
        return 1;
    }
    // The first pass stopped at the end of the input; the second needs every record again.
    std::rewind(in.get());

    info->input_bytes_per_cell = 4;
    info->output_cell_type = CellType_IEEE4ByteReal;
    info->input_bands = 1;
    info->input_lines = static_cast<int32_t>(rows);
    info->input_cells = static_cast<int32_t>(columns);
    if (KSS_strcasecmp(info->datum, "RAW") == 0) {
        set_out(&info->datum, "WGS84");
        set_out(&info->projection, "LOCAL");
    }
    if (import_setup(info) != 0)
        return 1;
    RasterInfo &ir = info->input_header->rasterinfo;
    // The header gets the null value that the fill below gives to cells without a node.
    ir.NullCellValue = config.null_value;
    ir.null_value_set = 1;
    // The counts listed come from the first pass, so even this mode asks the questions and reads
    // the whole input. It returns before import_create_ds.
    if (info->toc_only) {
        const char *t = build_str("----IMPORT CHARISMA 3D XYZ Grid: file Table of Contents-----\n");
        t = build_str(format_text("File name   : %s\n", info->input_name).c_str());
        t = build_str("File format : CHARISMA 3D ASCII XYZ Grid File format\n");
        t = build_str(format_text("# of lines  : %d\n", info->input_lines).c_str());
        t = build_str(format_text("# of cells  : %d\n", info->input_cells).c_str());
        t = build_str(format_text("# of bands  : %d\n", info->input_bands).c_str());
        t = build_str("---------------------------------------------\n");
        ix_verbose_text("%s", t);
        return 0;
    }
    Outputs outputs;
    if (import_create_ds(info) != 0 || import_open_ds(info) != 0)
        return 1;
    outputs.name(progname, info->output_header_name, info->output_data_name);
    const int fd = info->raster.fd;
    const long out_rows = info->output_lines, out_cols = info->output_cells;
    // The first line and cell count from 1. With a first line of 11, row0 is 10 and grid row 10
    // becomes output row 0.
    const long row0 = info->output_first_line - 1, col0 = info->output_first_cell - 1;
    const auto null = static_cast<float>(config.null_value);
    bool ok = true;
    // Every cell needs the null value first, since the records may leave out nodes. A nonzero
    // value is written row by row from one buffer.
    if (null != 0.0f) {
        const std::vector<float> row(static_cast<size_t>(out_cols), null);
        for (long r = 0; ok && r < out_rows; ++r)
            ok = pwrite_all(fd, row.data(), row.size() * 4, int64_t{r} * out_cols * 4);
    } else {
        // Writing only the last cell extends the file to full size, and the gap before it reads as
        // zeros. For 100 rows of 50 cells the offset is 4999 * 4 = 19996, giving 20000 bytes.
        const float zero = 0;
        ok = pwrite_all(fd, &zero, 4, (int64_t{out_rows} * out_cols - 1) * 4);
    }
    if (!ok)
        import_message(info, "%s: Could not write to output file\n", progname);
    bool registered = false;
    double reg_x = 0, reg_y = 0;
    long reg_row = 0, reg_col = 0;
    const bool verbose = info->verbose && !info->gui;
    while (ok && read_text_line(in.get(), line, sizeof line)) {
        if (!parse_charisma_record(line, &rec))
            continue;
        if (verbose)
            ix_verbose_text("Line %g\r", rec.inline_number);
        const long i = static_cast<long>(
            (std::trunc(std::clamp(rec.inline_number, -1e9, 1e9)) - e.min_inline) /
            config.inline_increment);
        const long x =
            static_cast<long>((std::trunc(std::clamp(rec.xline_number, -1e9, 1e9)) - e.min_xline) /
                              config.xline_increment);
        long row = 0, col = 0;
        // Takes the size of the whole grid, not of the window; the window's origin is subtracted
        // afterwards.
        charisma_place(config.orientation, i, x, rows, columns, &row, &col);
        row -= row0;
        col -= col0;
        // The first record with both coordinates nonzero ties the grid to the ground. This comes
        // before the window test, so the node may lie outside the window and its row or column may
        // be negative, which still describes its position relative to the output.
        if (!registered && rec.x != 0 && rec.y != 0) {
            registered = true;
            reg_x = rec.x;
            reg_y = rec.y;
            reg_row = row;
            reg_col = col;
        }
        if (row < 0 || row >= out_rows || col < 0 || col >= out_cols)
            continue;
        const float value = to_float(rec.value);
        // Cells lie row after row: with 50 columns, row 2, column 3 is at (3 + 100) * 4 = 412.
        // When two records fall on one node, the later one stays.
        if (!pwrite_all(fd, &value, 4, (int64_t{col} + int64_t{row} * out_cols) * 4)) {
            import_message(info, "%s: Could not write to output file\n", progname);
            ok = false;
        }
    }
    DatasetHeader *h = info->output_header;
    RasterInfo &r = h->rasterinfo;
    if (registered) {
        // The coordinates belong to the middle of the node's cell, so column 7 is registered as
        // 7.5.
        r.RegistrationCellX = static_cast<double>(reg_col) + 0.5;
        r.RegistrationCellY = static_cast<double>(reg_row) + 0.5;
        // Brings decimetres to metres: with divisor 10, 4512345 becomes 451234.5.
        r.RegistrationCoord.x = reg_x / config.divisor;
        r.RegistrationCoord.y = reg_y / config.divisor;
    } else {
        // A missing registration point is reported but does not fail the import.
        import_message(info, "Failed to find a valid registration point\n");
    }
    // The interval is the distance for a step of 1 in the line number, so an increment of 2 at
    // 12.5 metres makes cells of 25 metres.
    r.cellinfo.Xdimension = column_increment * column_interval;
    r.cellinfo.Ydimension = row_increment * row_interval;
    // Seconds of arc become degrees, are taken from a full circle and end as radians: 3600 seconds
    // give 359 degrees, about 6.266.
    h->coordspace.rotation = (360.0 - config.rotation / 3600.0) * std::numbers::pi / 180.0;
    // Also reached after a failed write, with ok false, so the status has to come from this call.
    const int status = finish_classic_import(info, ok, outputs);
    if (status == 0 && !info->gui)
        ix_verbose_text("Import Finished\n");
    return status;
}

} // namespace

// run_charisma is passed as a callback; run_classic_program supplies the import_info it works on.
int imp_charisma_main(int argc, char **argv) {
    return run_classic_program(run_charisma, argc, argv);
}

} // namespace kestrum::imp
