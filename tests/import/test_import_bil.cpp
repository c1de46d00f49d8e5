// A test import program on the ix framework: raw band-interleaved-by-line data in, a dataset out.
// The common switches choose the lines, cells and bands; -i, -j and -k give the input's sizes
// (asked for when missing), -d its cell type, -o its byte order (kept as it is), -S the bytes
// before its first line. -Q "pause_ms=N" waits N milliseconds after each line, so that a test can
// send a kill request during the line loop. A kill request removes the partial dataset.
#include "kestrum/engine/raster.h"
#include "kestrum/import/import_control.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/import_headers.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Copies a chosen range of lines, cells and bands from a raw band-interleaved file into a raster
// dataset, one line at a time. main sets the signal trap and owns the control block and headers;
// run parses the switches into them, settles the ranges, opens both files and loops. Since main
// does the freeing, run can return early at any check. The pause is looked up in the option text,
// and a missing option or one without a number gives no wait.
int pause_ms(const ImportControl *control) {
    const char *options = control->import_options;
    const char *at = options ? strstr(options, "pause_ms=") : nullptr;
    return at ? atoi(at + 9) : 0;
}

int run(int argc, char **argv, ImportControl *control, DatasetHeader *header,
        DatasetHeader **sensor) {
    header->DataType = DataType_Raster;
    ix_accept_all_inputs_r();
    ix_set_accepted_inputs(IX_DATA_TYPE | IX_BYTE_ORDER | IX_HEADER_SKIP | IX_INPUT_LINES |
                           IX_INPUT_CELLS | IX_INPUT_BANDS | IX_NULL_VALUE);
    int rc = ix_parse_args(argc, argv, control, header);
    // The usage request is answered before the parse result is looked at, so usage is printed even
    // when parsing failed.
    if (ix_selected_show_usage())
        ix_usage();
    if (rc != 0)
        return 1;
    if (ix_selected_usage_and_exit())
        return 0;
    if (ix_selected_line_range() || ix_selected_cell_range() || ix_selected_band_range())
        ix_show_text(); // ends the parse's messages

    RasterInfo &r = header->rasterinfo;
    if (r.CellType < 2) // unknown: unsigned 8-bit
        r.CellType = 2;
    // With 0 and 1 already turned into 2, the types that pass are 2 to 9.
    if (r.CellType > 9) {
        ix_error_text("%s: Bad data type %d\n", argv[0], r.CellType);
        return 1;
    }
    if (header->SensorName && *header->SensorName &&
        get_sensor_dshdr(sensor, header->SensorName) != 0)
        return 1;
    // Success is a positive result here, while the two calls after it report success as zero.
    if (set_lcb_range(control, header) <= 0)
        return 1;
    if (check_lcb_range(control, header, nullptr) != 0)
        return 1;
    if (fill_dshdr_import(control, header, *sensor) != 0)
        return 1;

    std::string header_file = std::string(header->DataFile) + ".kss";
    // The names are registered before the output is opened, so a kill request during the line loop
    // can find both files. header_file must stay alive through that loop, as only its character
    // pointer is passed on.
    import_signal_set_filenames(argv[0], header_file.c_str(), header->DataFile);
    FILE *in = fopen(control->file_name, "rbe");
    if (!in) {
        ix_error_text("%s: Unable to open '%s'\n", argv[0], control->file_name);
        return 1;
    }
    // The handle starts zeroed because the failure branch passes it to ec_raster even when
    // eow_raster is what failed.
    RasterHandle out{};
    if (eow_raster(&out, header) != 0 || put_dshdr_import(header, header_file.c_str()) != 0) {
        fclose(in);
        ec_raster(&out);
        return 1;
    }

    const size_t cell = static_cast<size_t>(r.CellSize);
    // An input line holds all input bands at full width, while out_band covers only the chosen
    // cells. With 3 bands of 100 two-byte cells and 40 cells chosen, in_line is 600 and out_band
    // 80.
    const size_t in_line = static_cast<size_t>(control->input_bands) *
                           static_cast<size_t>(control->input_cells) * cell;
    const size_t out_band = static_cast<size_t>(r.NrOfCellsPerLine) * cell;
    std::vector<unsigned char> line(in_line), written(out_band * static_cast<size_t>(r.NrOfBands));
    const int wait = pause_ms(control);
    int status = 0;
    for (int32_t i = 0; i < r.NrOfLines && status == 0; ++i) {
        long long offset = control->header_bytes_to_skip +
                           static_cast<long long>(control->first_line + i) * (long long)in_line;
        if (fseeko(in, offset, SEEK_SET) != 0 || fread(line.data(), 1, in_line, in) != in_line) {
            ix_error_text("%s: Unable to read line %d of '%s'\n", argv[0], control->first_line + i,
                          control->file_name);
            status = 1;
            break;
        }
        for (int32_t b = 0; b < r.NrOfBands; ++b) {
            // Without a band list the output bands are the first input bands in order; with one,
            // its entries are zero-based input bands.
            int32_t band = control->band_indexes ? control->band_indexes[b] : b;
            // For band 1 of 100-cell lines, first cell 30 and two-byte cells, the copy starts at
            // byte (100 + 30) x 2 = 260.
            const unsigned char *from =
                line.data() +
                (static_cast<size_t>(band) * static_cast<size_t>(control->input_cells) +
                 static_cast<size_t>(control->first_cell)) *
                    cell;
            memcpy(written.data() + static_cast<size_t>(b) * out_band, from, out_band);
        }
        std::vector<void *> bands(static_cast<size_t>(r.NrOfBands));
        for (size_t b = 0; b < bands.size(); ++b)
            bands[b] = written.data() + b * out_band;
        if (ep_raster(&out, bands.data(), 1) != 0) {
            ix_error_text("%s: Unable to write '%s'\n", argv[0], header->DataFile);
            status = 1;
        }
        ix_update_gauge(static_cast<int>(100LL * (i + 1) / r.NrOfLines));
        if (wait > 0) {
            // The wait is split because nanosleep refuses a nanosecond part of a full second or
            // more: 1500 becomes 1 second and 500000000 nanoseconds.
            timespec t{wait / 1000, (wait % 1000) * 1000000L};
            nanosleep(&t, nullptr);
        }
    }
    fclose(in);
    // The output is closed after a failed loop as well, and a failure to close turns a good run
    // into status 1.
    if (ec_raster(&out) != 0)
        status = 1;
    ix_verbose_text("\n");
    return status;
}

} // namespace

int main(int argc, char **argv) {
    import_signal_set_trap();
    ImportControl *control = df_ioc_import();
    DatasetHeader *header = nullptr;
    df_dshdr_import(&header);
    DatasetHeader *sensor = nullptr;
    int status = run(argc, argv, control, header, &sensor);
    ef_dshdr(sensor);
    ef_dshdr(header);
    ef_ioc(control);
    return status;
}
