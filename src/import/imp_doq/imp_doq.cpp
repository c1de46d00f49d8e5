// imp_doq: a DOQ file of the fixed-format header into a native dataset. The image follows the
// four header records in the DOQ file, or, when the file holds only its header, is the JPEG
// companion whose name ends in "c" instead of the file's last character.

#include "imp_doq.h"

#include "classic_run.h"
#include "doq_jpeg.h"
#include "doq_reader.h"
#include "import_common.h"

#include "kestrum/engine/raster.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/import_headers.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kestrum::imp {

namespace {

// The old string is released before the copy is made, so value must not be the string that *field
// already holds.
void set_owned(char **field, const char *value) {
    safe_free(*field);
    *field = strsave(value);
}

// Closes the decoder on each way out of run_doq, including the returns after a failed open or a
// size mismatch. d stays null when the image is in the DOQ file itself.
struct Jpeg {
    doq_jpeg *d = nullptr;
    ~Jpeg() { doq_jpeg_close(&d); }
};

// The selected input band of output band j (from 0).
int32_t input_band(const import_info *info, int32_t j) {
    // band_list counts from 1 and the result from 0: a list of 3, 1 gives 2 for j = 0 and 0 for j
    // = 1. Without a list, output bands take the input bands in order.
    return info->band_list ? info->band_list[j] - 1 : j;
}

// Every line of the output from the image that follows the header records.
bool copy_uncompressed(import_info *info, FILE *file, const doq::Header &h) {
    doq::Image image;
    image.file = file;
    image.name = info->input_name;
    // The value 4 selects the pixel-interleaved reader below; with any other value the lines are
    // read as line interleaved.
    image.by_pixel = h.integer(doq::BESTORE) == 4;
    image.bands = h.bands();
    image.cell_size = h.cell_size();
    image.cells = info->input_cells;
    // Skips the four header records: a record length of 1000 puts the image at byte 4000. run_doq
    // compares the same product with the file size to decide whether the image is here at all.
    image.header_offset = 4 * h.record_length;
    // The handle keeps a pointer into this vector, so it must stay alive and keep its size until
    // the last line is read.
    std::vector<int32_t> bands(static_cast<size_t>(info->output_bands));
    for (int32_t j = 0; j < info->output_bands; ++j)
        bands[size_t(j)] = input_band(info, j);
    RasterHandle handle{};
    handle.translator_data = &image;
    handle.band_mode = 1;
    handle.band_index = bands.data();
    handle.nr_bands = info->output_bands;
    // Zero-based for the readers: an output window that starts at cell 11 gives 10.
    handle.first_cell_nr = info->output_first_cell - 1;
    handle.nr_cells = info->output_cells;
    bool ok = true;
    for (int32_t k = 0; ok && k < info->output_lines; ++k) {
        if (k % 100 == 0)
            ix_update_gauge(static_cast<int>(int64_t{k} * 100 / info->output_lines));
        const int32_t line = info->output_first_line - 1 + k;
        // Both readers fill info->band_pointers, and ep_raster writes from the same buffers, so
        // each line must be written before the next one is read.
        const int rc =
            image.by_pixel
                ? rd_bip_list(&handle, reinterpret_cast<void **>(info->band_pointers), line, 1, 0)
                : rd_bil_list(&handle, reinterpret_cast<void **>(info->band_pointers), line, 1, 0);
        if (rc != 0) {
            ix_error_text("%s\n", KSS_error_text());
            ok = false;
        } else if (const int w =
                       ep_raster(&info->raster, reinterpret_cast<void **>(info->band_pointers), 1);
                   w != 0) {
            ix_error_text("internal error: ep_raster return code = %d\n", w);
            ok = false;
        }
    }
    image.file = nullptr; // the caller's
    return ok;
}

// The output's lines from the JPEG companion's rows, pixel interleaved, split into bands.
bool copy_jpeg(import_info *info, Jpeg *jpeg, int bands, int width) {
    // Holds a full row of the companion, not just the window. run_doq has already checked that the
    // JPEG's width and components equal these values, which is what makes the size sufficient.
    std::vector<unsigned char> row(size_t(width) * size_t(bands));
    char message[256] = "";
    const int32_t first = info->output_first_line - 1;
    bool ok = true;
    for (int32_t r = 0; ok && r < first + info->output_lines; ++r) {
        if (doq_jpeg_read_row(jpeg->d, row.data(), message, sizeof message) != 0) {
            ix_error_text("%s\n", message);
            return false;
        }
        if (r < first)
            continue;
        // Each output band picks its samples out of the interleaved row, starting at the window's
        // first cell: cell 11 of a 3-band row begins at byte 30. Samples are single bytes, since
        // run_doq refuses a companion when radres is not 1.
        for (int32_t j = 0; j < info->output_bands; ++j)
            gather_bip_band(info->band_pointers[j],
                            row.data() + int64_t{info->output_first_cell - 1} * bands,
                            info->output_cells, bands, input_band(info, j), 1);
        if (ep_raster(&info->raster, reinterpret_cast<void **>(info->band_pointers), 1) != 0) {
            ix_error_text("%s\n", KSS_error_text());
            ok = false;
        }
        ix_update_gauge(static_cast<int>(int64_t{r - first + 1} * 100 / info->output_lines));
    }
    return ok;
}

// Checks the header and copies it into info before import_setup, then uses the output window that
// info holds afterwards to shift the registration and copy the image. Failures before the dataset
// is open return 1 directly; later ones go through finish_classic_import.
int run_doq(import_info *info, int argc, char **argv) {
    if (!start_classic_import(info, argc, argv, DataType_Raster, kGuiMessages))
        return 1;
    InputFile file(std::fopen(info->input_name, "re"));
    if (!file) {
        ix_error_text("%s: couldn't open '%s'\n", argv[0], info->input_name);
        return 1;
    }
    doq::Header h;
    bool unusual = false;
    if (!doq::read_version_1(file.get(), &h, &unusual)) {
        ix_error_text("%s: couldn't read the DOQ header of '%s'\n", argv[0], info->input_name);
        return 1;
    }
    // Listing comes before the projection and size checks, so a header that can't be imported can
    // still be listed.
    if (info->toc_only) {
        const std::string listing = doq_header_listing(h);
        size_t at = 0;
        // Relies on each line of the listing, the last included, ending in a line feed: find then
        // gives a real position and at ends up equal to listing.size().
        while (at < listing.size()) {
            const size_t end = listing.find('\n', at);
            ix_output_text("%s\n", listing.substr(at, end - at).c_str());
            at = end + 1;
        }
        return 0;
    }
    const int datum = h.integer(doq::PRHORDAT);
    char projection[16];
    // The tests run left to right, so the projection name is built only for an accepted datum,
    // grid and unit. A zone that gives no name is refused with the same message.
    if ((datum != 1 && datum != 4) || h.integer(doq::GRID) != 1 || h.integer(doq::XYUNITS) != 2 ||
        ksm_utm_projection_name(projection, sizeof projection, h.integer(doq::ZONE), 0) != 0) {
        ix_error_text("projection unsupported!\n");
        return 1;
    }
    const int radres = h.integer(doq::RADRES);
    if (radres != 1 && radres != 2) {
        ix_error_text("%s: unsupported radiometric resolution %d\n", argv[0], radres);
        return 1;
    }
    const int bands = h.bands();
    const int32_t lines = h.integer(doq::NLNS, 0), cells = h.integer(doq::NLNS, 1);
    // Checked before the values are stored, because buffer sizes and file offsets are later
    // computed from them.
    if (lines < 1 || cells < 1 || !cells_fit(lines, cells, bands)) {
        ix_error_text("%s: bad number of lines or samples in '%s'\n", argv[0], info->input_name);
        return 1;
    }
    set_owned(&info->datum, datum == 1 ? "NAD27" : "NAD83");
    set_owned(&info->projection, projection);
    info->input_lines = lines;
    info->input_cells = cells;
    // Trailing blanks of the fixed-width name are dropped; a name of blanks alone gives an empty
    // title.
    std::string title = h.text(doq::QUADNAME);
    while (!title.empty() && title.back() == ' ')
        title.pop_back();
    set_owned(&info->title, title.c_str());
    // radres serves directly as the bytes per cell: 1 goes with unsigned 8-bit cells and 2 with
    // unsigned 16-bit cells.
    info->input_bytes_per_cell = radres;
    info->input_bands = bands;
    info->registration_eastings = h.real(doq::X1Y1P, 0);
    info->registration_northings = h.real(doq::X1Y1P, 1);
    info->cell_size_x = h.real(doq::XPIXRES);
    info->cell_size_y = h.real(doq::YPIXRES);
    info->output_cell_type =
        radres == 1 ? CellType_Unsigned8BitInteger : CellType_Unsigned16BitInteger;

    // The image is in the file when the file is longer than its header records; else in the
    // JPEG companion, whose parameters must be the header's.
    const bool compressed = regular_file_size(file.get()) <= 4 * h.record_length;
    Jpeg jpeg;
    // A file of exactly four header records has no image bytes left, so it also takes this branch.
    if (compressed) {
        std::string companion = info->input_name;
        // Only the last character changes: "quad.nes" looks for "quad.nec".
        companion.back() = 'c';
        int width = 0, height = 0, components = 0;
        char message[256] = "";
        const int rc = doq_jpeg_open(&jpeg.d, companion.c_str(), &width, &height, &components,
                                     message, sizeof message);
        if (rc == 1) {
            ix_error_text("Unable to open JPEG file '%s'\n", companion.c_str());
            return 1;
        }
        if (rc != 0) {
            ix_error_text("%s\n", message);
            return 1;
        }
        // copy_jpeg sizes its row buffer and steps through it by the header's width and bands, so
        // a companion with other dimensions must be refused here.
        if (components != bands || width != cells || height != lines || radres != 1) {
            ix_error_text("%s: JPEG file '%s' is %d x %d with %d components, not the header's "
                          "%d x %d with %d bands\n",
                          argv[0], companion.c_str(), width, height, components, cells, lines,
                          bands);
            return 1;
        }
    }
    if (import_setup(info) != 0)
        return 1;
    info->registration_eastings += (info->output_first_cell - 1) * info->cell_size_x;
    info->registration_northings -= (info->output_first_line - 1) * info->cell_size_y;
    Outputs outputs;
    if (import_create_ds(info) != 0 || import_open_ds(info) != 0)
        return 1;
    // The names are handed over only once the dataset has been created and opened, so an earlier
    // return leaves outputs without them.
    outputs.name(argv[0], info->output_header_name, info->output_data_name);
    const bool ok =
        compressed ? copy_jpeg(info, &jpeg, bands, cells) : copy_uncompressed(info, file.get(), h);
    if (ok)
        ix_update_gauge(100);
    return finish_classic_import(info, ok, outputs);
}

} // namespace

int imp_doq_main(int argc, char **argv) {
    return run_classic_program(run_doq, argc, argv);
}

} // namespace kestrum::imp
