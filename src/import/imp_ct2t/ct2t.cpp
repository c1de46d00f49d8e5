// imp_ct2t: the records of a CT2T tape (or of a file copied from one) as lines of a three-band
// dataset of bytes; the line width is the first record's, the number of lines the records read.

#include "ct2t.h"

#include "classic_run.h"
#include "import_common.h"

#include "kestrum/import/import_framework.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/generic_file.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <cerrno>
#include <vector>

namespace kestrum::imp {

// Each pixel is 4 bytes; the fourth is subtracted from all three colours along with the colour's
// own byte. Bytes 100, 0, 200, 50 give red 105, green 205 and blue 5. The record must hold at
// least 4 * (first + count) bytes, as nothing is checked here.
void ct2t_cells(const unsigned char *record, int first, int count, unsigned char *red,
                unsigned char *green, unsigned char *blue) {
    // Two bytes taken from 255 can go down to -255 but not above 255, so only the lower end needs
    // a limit: 200 and 100 give -45, stored as 0.
    auto clamp = [](int v) { return static_cast<unsigned char>(v < 0 ? 0 : v); };
    for (int i = 0; i < count; ++i) {
        const unsigned char *c = record + 4 * (first + i);
        red[i] = clamp(255 - c[0] - c[3]);
        green[i] = clamp(255 - c[1] - c[3]);
        blue[i] = clamp(255 - c[2] - c[3]);
    }
}

namespace {

// The end of the input merely stops the copying, while a failed read also makes the import fail,
// so the two are kept apart.
enum class Got { record, end, failed };

// One record; a short one keeps the bytes of the record before it past its end.
Got read_record(ksm_generic_file *in, unsigned char *buffer, int size, const import_info *info) {
    int got = 0;
    if (ksm_generic_read(in, buffer, size, &got) != 0 || got < 0) {
        report_system_error(info, errno);
        return Got::failed;
    }
    // Any positive count is a record, even one shorter than size.
    return got == 0 ? Got::end : Got::record;
}

int run_ct2t(import_info *info, int argc, char **argv) {
    if (!start_classic_import(info, argc, argv, DataType_Raster, 0))
        return 1;
    // Provisional sizes, since the input has no header to give them. The cell count is replaced
    // once the first record is read; the line count is only a ceiling, because the copying loop
    // stops where the input ends.
    info->input_cells = kCt2tMaxCells;
    info->input_lines = 100000;
    info->input_bands = 4;
    if (info->files_to_skip > 0 && do_file_skip(info) != 0)
        return 1;
    GenericInput input;
    if (input.open(info->input_name) != 0) {
        report_system_error(info, errno);
        return 1;
    }
    info->output_cell_type = CellType_Unsigned8BitInteger;
    info->input_bytes_per_cell = 1;
    if (info->toc_only) {
        using kestrum::text::format_text;
        build_str("----Import CT2T: file Table of Contents-----\n");
        build_str(format_text("File name   : %s\n", info->input_name).c_str());
        build_str("The CT2T has no header information");
        ix_verbose_text("%s", build_str("-----------------------------------------------\n"));
        return 0;
    }
    // The first read asks for the largest size, and the bytes it returns set the line width. The
    // buffer is kept for the whole run.
    std::vector<unsigned char> record(kCt2tRead, 0);
    int got = 0;
    if (ksm_generic_read(input.get(), record.data(), kCt2tRead, &got) != 0 || got < 0) {
        report_system_error(info, errno);
        return 1;
    }
    // Catches an empty input as well as a first record of fewer than 4 bytes, which holds no whole
    // cell.
    if (got / 4 == 0) {
        import_message(info, "%s: no record was copied\n", progname);
        return 1;
    }
    // Set before import_setup so that the setup sees the real width. A remainder is dropped: 4003
    // bytes give 1000 cells.
    info->input_cells = got / 4;
    // The output always has the three colour bands, whatever -b asks.
    safe_free(info->band_list);
    info->band_list = nullptr;
    info->band_count = 0;
    if (import_setup(info) != 0)
        return 1;
    // Four bytes come in per cell and three bands go out, so the count is set after import_setup
    // and before the dataset is created.
    info->output_bands = 3;
    if (import_create_ds(info) != 0 || import_open_ds(info) != 0)
        return 1;
    Outputs outputs;
    outputs.name(progname, info->output_header_name, info->output_data_name);

    const int cells = info->output_cells;
    // One block split into three slices of kCt2tMaxCells bytes. The pointers in bands stay valid
    // because the vector is not resized.
    std::vector<unsigned char> lines(static_cast<size_t>(3) * kCt2tMaxCells);
    void *bands[3] = {lines.data(), lines.data() + kCt2tMaxCells, lines.data() + 2 * kCt2tMaxCells};
    // Later reads ask for the first record's whole cells, so each line has the same width.
    const int size = info->input_cells * 4;
    bool have_record = true; // the first record, input line 1
    if (info->verbose && info->lines_skipped_before > 0)
        import_message(info, "Skipping %d lines at start of import file\n",
                       info->lines_skipped_before);
    for (int32_t i = 0; i < info->lines_skipped_before; ++i) {
        // The first record is already in the buffer, so skipping it costs no read. Skipping 3
        // lines drops it and reads two more, and the copying then starts with the fourth record.
        if (have_record) {
            have_record = false;
            continue;
        }
        if (read_record(input.get(), record.data(), size, info) != Got::record) {
            import_message(info, "%s: Unexpected EOF while skipping to first line to read.\n",
                           progname);
            return finish_classic_import(info, false, outputs);
        }
    }
    int32_t written = 0;
    bool ok = true;
    // Serves the progress percentage alone; the lines really copied are counted in written.
    const int32_t count = info->output_last_line - info->output_first_line + 1;
    for (int32_t a = info->output_first_line; a <= info->output_last_line; ++a) {
        if (info->verbose)
            import_message(info, "\rreading line %d\n", a);
        if (info->gui)
            ksm_printf("COMPLETE: %d\r",
                       static_cast<int>(double(a - info->output_first_line + 1) * 100 / count));
        if (!have_record) {
            const Got r = read_record(input.get(), record.data(), size, info);
            // At the end of the input ok stays true, and the lines copied so far are kept for the
            // checks after the loop.
            if (r == Got::failed)
                ok = false;
            if (r != Got::record)
                break;
        }
        // Cleared once the held record is used, so every later turn of the loop reads a new one.
        have_record = false;
        ct2t_cells(record.data(), info->cells_skipped_before, cells,
                   static_cast<unsigned char *>(bands[0]), static_cast<unsigned char *>(bands[1]),
                   static_cast<unsigned char *>(bands[2]));
        if (!line_written(info, ep_raster(&info->raster, bands, 1), a)) {
            ok = false;
            break;
        }
        ++written;
    }
    if (info->verbose)
        import_message(info, "\n");
    ok = copied_any(info, ok, written);
    if (ok) {
        // The input may end before output_last_line, so the output is ended by the lines written
        // and not by the range asked for.
        end_output_after(info, written);
        RasterInfo &r = info->output_header->rasterinfo;
        static const char *const kNames[] = {"Red", "Green", "Blue"};
        // Names are set only where the header has a band entry: a null bandids or fewer than three
        // bands ends the loop early.
        for (int b = 0; b < 3 && r.bandids && b < r.NrOfBands; ++b)
            kestrum::text::set_out(&r.bandids[b].Value, kNames[b]);
    }
    return finish_classic_import(info, ok, outputs);
}

} // namespace

int imp_ct2t_main(int argc, char **argv) {
    return run_classic_program(run_ct2t, argc, argv);
}

} // namespace kestrum::imp
