// imp_avhrrlac: LAC or HRPT level 1B data from a disk file, a tape drive or a tape image into a
// five-band dataset of unsigned 16-bit cells. Each record is read as two tape blocks; the import
// ends at the end of the input and counts the lines it wrote.

#include "avhrr.h"
#include "classic_run.h"
#include "import_common.h"

#include "kestrum/import/import_framework.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/generic_file.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kestrum::imp {

namespace {

using kestrum::text::format_text;

// Code 5 has a null entry, so it gives null just like a code outside 0 to 8, and run_lac then
// prints no spacecraft line.
const char *spacecraft_name(int code) {
    static const char *const kNames[] = {"Spare", "TIROS-N", "NOAA-6", "NOAA-7", "NOAA-8",
                                         nullptr, "NOAA-8",  "NOAA-9", "NOAA-10"};
    return code >= 0 && code <= 8 ? kNames[code] : nullptr;
}

// The table starts at code 1, so code 3 reads entry 2, "HRPT". Codes 10 to 15 share "Spare", while
// 0 and anything above 15 give null.
const char *data_type_name(int code) {
    static const char *const kNames[] = {"LAC", "GAC", "HRPT", "TIP", "HIRS/2",
                                         "MSU", "SSU", "DCS",  "DEM"};
    if (code >= 1 && code <= 9)
        return kNames[code - 1];
    return code >= 10 && code <= 15 ? "Spare" : nullptr;
}

// One record as two blocks: a short block (but not an empty one) makes both reads start again;
// false at the end of the input or after a failed read.
bool read_record(ksm_generic_file *in, unsigned char *record) {
    // The buffer must have room for two blocks of kLacBlock bytes. A pair with one short block is
    // dropped as a whole and the next pair is read over it, so a false return can leave the buffer
    // partly overwritten.
    for (;;) {
        int first = 0, second = 0;
        if (ksm_generic_read(in, record, kLacBlock, &first) != 0 || first <= 0)
            return false;
        if (ksm_generic_read(in, record + kLacBlock, kLacBlock, &second) != 0 || second <= 0)
            return false;
        if (first == kLacBlock && second == kLacBlock)
            return true;
    }
}

// The header fields are fixed-width text, so the precision in each format is what stops the print
// at the end of a field: 44 characters from offset 30 end just before the flag at 74.
void print_tape_header(const unsigned char *h) {
    FILE *out = ksm_ReturnStdOut();
    const char *t = reinterpret_cast<const char *>(h);
    std::fprintf(out,
                 "Dataset Name:\t\t%.44s\nTotal/Selective Copy:\t%c\t\t\nBeginning "
                 "Latitude:\t%.3s\nEnding Latitude:\t%.3s\nBeginning Longitude:\t%.4s\t\t\nEnding "
                 "Longitude:\t%.4s\nAppended Data Selection: %c\nChannels:\t",
                 t + 30, t[74], t + 75, t + 78, t + 81, t + 85, t[96]);
    // Twenty one-character flags start at offset 97. A '1' at offset 99 selects channel 3 and
    // prints as "003".
    for (int ch = 0; ch < 20; ++ch)
        if (t[97 + ch] == '1')
            std::fprintf(out, "%3.3d", ch + 1);
    std::fprintf(out, "\n");
    std::fflush(out);
}

// Just the pointer from the last build_str call is printed, so a field added at the end has to
// take over that assignment.
void print_contents(const unsigned char *h) {
    const char *t = reinterpret_cast<const char *>(h);
    build_str("----Import LAC/HRPT: file Table of Contents-----\n");
    build_str(format_text("Dataset Name:\t\t%.44s\n", t + 30).c_str());
    build_str(format_text("Total/Selective Copy:\t%c\n", t[74]).c_str());
    build_str(format_text("Beginning Latitude:\t%.3s\n", t + 75).c_str());
    const char *text = build_str(format_text("Ending Latitude:\t%.3s\n", t + 78).c_str());
    // The header text goes in as an argument, not as the format, so a percent sign in a dataset
    // name is printed as it stands.
    ix_verbose_text("%s", text);
}

// Without -s and -t the installation's sensor "LAC" describes the input, when it can be read.
void default_sensor(import_info *info) {
    // The array is static because info->sensor_name keeps a pointer to it after this function has
    // returned.
    static const char kName[] = "LAC";
    const char *base = std::getenv("KESTRUM");
    // An unset or empty KESTRUM ends the search without a warning; the warning below is for a
    // sensor file that cannot be read or loaded.
    if (info->sensor_name || info->toc_only || !base || !*base)
        return;
    const std::string path = std::string(base) + "/cameras_and_sensors/Sensors/LAC.kss";
    // Failure here is not fatal: the import goes on, and sensor_name stays unset because it is
    // assigned after a successful load.
    if (access(path.c_str(), R_OK) != 0 || load_sensor(info, kName) != 0) {
        import_message(info, "%s: Warning: Could not find default sensor type '%s'\n", progname,
                       kName);
        return;
    }
    info->sensor_name = kName;
    if (info->verbose)
        import_message(info, "%s: automatically using sensor type of '%s'\n", progname, kName);
}

// The input is read strictly forwards: tape header, dataset header record, skipped records, then
// one record for each output line. A read added between these steps would shift everything after
// it.
int run_lac(import_info *info, int argc, char **argv) {
    if (!start_classic_import(info, argc, argv, DataType_Raster, kSkipFiles))
        return 1;
    GenericInput input;
    if (input.open(info->input_name) != 0) {
        report_system_error(info, errno);
        return 1;
    }
    ksm_generic_file *in = input.get();
    // The extra byte stays zero, so the header remains terminated even when the read fills all
    // kLacTapeHeader bytes.
    unsigned char tape_header[kLacTapeHeader + 1] = {};
    const int64_t got = read_fully(in, tape_header, kLacTapeHeader);
    if (got != kLacTapeHeader) {
        // errno is copied before the first message, since printing may change it.
        const int error = errno;
        import_message(info, "%s: errno %d System error: '%s'\n", progname, error,
                       std::strerror(error));
        import_message(info, "Error Reading TBM Header: %d\n", static_cast<int>(got));
        return 1;
    }
    if (info->debug)
        print_tape_header(tape_header);
    std::vector<unsigned char> record(kLacRecord);
    // The dataset header takes up one full record, so reading it here also places the input at the
    // first scan line.
    if (!read_record(in, record.data())) {
        report_system_error(info, errno);
        import_message(info, "%s: Unexpected EOF while reading header records.\n", progname);
        import_message(info, "Error Reading DATASET Header\n");
        return 1;
    }
    // The byte order is settled once from the dataset header record and used for every scan line.
    // It has to be taken now because the same buffer is reused for the scan lines.
    const bool swapped = lac_words_swapped(record.data());
    if (info->debug) {
        if (const char *name = spacecraft_name(record[0]))
            import_message(info, "Spacecraft ID:\t\t%s\n", name);
        if (const char *name = data_type_name(record[1]))
            import_message(info, "Type of Data:\t%s\n", name);
        // Both counts are stored high byte first whatever the value of swapped: bytes 0x11 and
        // 0x94 give 4500.
        import_message(info, "Number of scans:\t%d\n", record[8] << 8 | record[9]);
        import_message(info, "Number of gaps:\t\t%d\n", record[24] << 8 | record[25]);
    }
    default_sensor(info);
    // The number of lines is not measured. 20000 is a limit for the setup, and the copy loop stops
    // earlier when the records run out.
    info->input_lines = 20000;
    info->input_cells = kLacCells;
    info->input_bands = kAvhrrBands;
    info->input_bytes_per_cell = 2;
    info->output_cell_type = CellType_Unsigned16BitInteger;
    if (import_setup(info) != 0)
        return 1;
    // A table of contents or a query ends here, before any output dataset is created.
    if (info->toc_only || info->query) {
        print_contents(tape_header);
        return 0;
    }
    if (allocate_ie_scanline(info) != 0 || import_create_ds(info) != 0 || import_open_ds(info) != 0)
        return 1;
    Outputs outputs;
    outputs.name(progname, info->output_header_name, info->output_data_name);

    // Records are skipped by reading them, which also works on a tape. The dataset exists by now,
    // so a failure leaves through finish_classic_import rather than by a plain return.
    for (int32_t i = 0; i < info->lines_skipped_before; ++i)
        if (!read_record(in, record.data())) {
            import_message(info, "%s: Unexpected EOF while skipping to first line to read.\n",
                           progname);
            return finish_classic_import(info, false, outputs);
        }
    // The record is unpacked into line_buffer but written through band_pointers, so the two must
    // refer to the same memory.
    uint16_t *bands = reinterpret_cast<uint16_t *>(info->line_buffer);
    int32_t written = 0;
    bool ok = true;
    for (int32_t a = info->output_first_line; a <= info->output_last_line; ++a) {
        if (info->verbose) {
            if (info->debug)
                import_message(info, "\rScanLine #%.4d - reading record %.4d\n",
                               record[0] << 8 | record[1], a);
            else
                import_message(info, "\rreading record %d\n", a);
        }
        // The product is formed in 64 bits before the division: the fifth of 200 lines gives 500 /
        // 200, reported as 2.
        if (info->gui)
            ksm_printf("COMPLETE: %d\r", static_cast<int>(int64_t{a - info->output_first_line + 1} *
                                                          100 / info->output_lines));
        // Running out of records is a normal end and leaves ok true. A failed read looks the same
        // here, because read_record returns false for both.
        if (!read_record(in, record.data()))
            break;
        lac_record_to_bands(record.data(), swapped, bands);
        if (!line_written(
                info, ep_raster(&info->raster, reinterpret_cast<void **>(info->band_pointers), 1),
                a)) {
            ok = false;
            break;
        }
        // Counted after the write, so a line that failed is not included.
        ++written;
    }
    if (info->verbose)
        import_message(info, "\n");
    if (info->debug)
        import_message(info, "end of do_import");
    // The line count goes into the verdict here, because the loop above also ends with ok true
    // when no record was read.
    ok = copied_any(info, ok, written);
    // The input may end before output_last_line, so the number of lines really written is passed
    // on, and this happens before the import is finished.
    if (ok)
        end_output_after(info, written);
    return finish_classic_import(info, ok, outputs);
}

} // namespace

int imp_avhrrlac_main(int argc, char **argv) {
    return run_classic_program(run_lac, argc, argv);
}

} // namespace kestrum::imp
