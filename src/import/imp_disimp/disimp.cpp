// imp_disimp: a DISIMP image into a native dataset, lines flipped or cells reversed as the
// image's origin corner asks.

#include "disimp.h"

#include "classic_run.h"
#include "import_common.h"

#include "kestrum/import/import_framework.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/numbers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kestrum::imp {

namespace {

// Word n counts from zero, so it starts at byte 2 * n. Unswapped words have their low byte first:
// bytes 01 02 give 0x0201 = 513, and swapped 0x0102 = 258. The cast makes values from 0x8000 up
// negative.
int16_t word_at(const unsigned char *bytes, int n, bool swapped) {
    const unsigned char a = bytes[2 * n], b = bytes[2 * n + 1];
    return static_cast<int16_t>(swapped ? a << 8 | b : b << 8 | a);
}

// Stores the low byte first whatever the host's own order, as the null value is put together from
// bytes in that order.
void put_word(unsigned char *to, int16_t value) {
    to[0] = static_cast<unsigned char>(value & 0xFF);
    to[1] = static_cast<unsigned char>(value >> 8 & 0xFF);
}

// Exchanges whole cells from both ends inwards, so the bytes inside a cell keep their order. With
// an odd count the middle cell stays put, and a count of 0 or 1 changes nothing.
void reverse_cells(unsigned char *cells, int count, int bytes) {
    for (int i = 0, j = count - 1; i < j; ++i, --j)
        std::swap_ranges(cells + i * bytes, cells + (i + 1) * bytes, cells + j * bytes);
}

} // namespace

// Reads words up to number 85 and the four characters at byte 512, so bytes must hold at least 516
// bytes. The fields are reset first, and a refused header still has its version set, which
// run_disimp prints in its message.
bool disimp_header(const unsigned char *bytes, DisimpHeader *h) {
    *h = DisimpHeader{};
    h->version.assign(reinterpret_cast<const char *>(bytes), 2);
    if (bytes[0] != 'H')
        return false;
    // The byte order is found from word 26, the bits a cell. Read in the right order it is a small
    // number; in the wrong one 8 turns into 2048, 16 into 4096, 32 into 8192 and 64 into 16384,
    // all above 100.
    h->swapped = word_at(bytes, 26, false) > 100 || word_at(bytes, 26, false) < 0;
    const bool s = h->swapped;
    // Reads a word in the order just found, so it can be used only once swapped is set.
    auto w = [&](int n) { return int{word_at(bytes, n, s)}; };
    // The mark at byte 512 is compared without regard to case. Without either mark the form stays
    // standard, as the reset above left it.
    if (strncasecmp(reinterpret_cast<const char *>(bytes) + 512, "IPS2", 4) == 0)
        h->form = DisimpForm::ips2;
    else if (strncasecmp(reinterpret_cast<const char *>(bytes) + 512, "IPS3", 4) == 0)
        h->form = DisimpForm::ips3;
    // The IPS forms have 512 bytes more before the first line. run_disimp seeks to this offset.
    h->header_bytes = h->form == DisimpForm::standard ? 1024 : 1536;
    h->bands = w(3);
    // Four pairs of words, 14 and 15 up to 20 and 21: a count of records, then the length of one
    // in words.
    for (int r = 0; r < 4; ++r) {
        h->records[r][0] = w(14 + 2 * r);
        h->records[r][1] = w(15 + 2 * r);
    }
    h->bits = w(26);
    h->cell_bytes = h->bits / 8;
    // Sizes other than 2, 4 and 8 bytes get the 8-bit type here. disimp_refusal then turns away
    // those that are not 1 byte.
    h->cell_type = h->cell_bytes == 2   ? CellType_Signed16BitInteger
                   : h->cell_bytes == 4 ? CellType_IEEE4ByteReal
                   : h->cell_bytes == 8 ? CellType_IEEE8ByteReal
                                        : CellType_Unsigned8BitInteger;
    h->pre_raster = w(27);
    h->post_raster = w(28);
    h->cells = w(29);
    // An odd count is rounded up, 511 to 512, and the padded count is the one used from here on,
    // for the size of an input line as well as for the import's cell count.
    if (h->cells % 2 != 0)
        ++h->cells;
    h->lines = w(30);
    h->first_cell = w(35);
    h->first_line = w(36);
    h->origin = w(43);
    h->null_kind = w(59);
    if (h->null_kind == 1) {
        h->null_value = w(60);
    } else if (h->null_kind == 2) {
        // Brings the real's four bytes into low-byte-first order. In a swapped header the two
        // words change places as well: file bytes b0 b1 b2 b3 become b3 b2 b1 b0, the same full
        // reversal that disimp_line gives to swapped 4-byte cells. Null value and cells therefore
        // stay comparable.
        unsigned char real[4];
        put_word(real, word_at(bytes, s ? 61 : 60, s));
        put_word(real + 2, word_at(bytes, s ? 60 : 61, s));
        if (h->form == DisimpForm::ips3) {
            // IPS version 3 holds IEEE reals. The bits are assembled by shifts so that the result
            // doesn't depend on the host's byte order.
            const uint32_t bits = uint32_t{real[0]} | uint32_t{real[1]} << 8 |
                                  uint32_t{real[2]} << 16 | uint32_t{real[3]} << 24;
            float value;
            std::memcpy(&value, &bits, 4);
            h->null_value = value;
        } else {
            // The other forms hold VAX reals, converted by the same function as the cells in
            // disimp_line.
            h->null_value = convert_float(real);
        }
    }
    h->coord_type = w(64);
    h->coord_units = w(65);
    // A size is split over three words because one holds no more than 32767: thousands, units and
    // ten-thousandths. Words 0, 30 and 5000 give 30.5.
    h->cell_x = w(66) * 1000.0 + w(67) + w(68) * 0.0001;
    h->cell_y = w(69) * 1000.0 + w(70) + w(71) * 0.0001;
    // Coordinates are split in the same way with other factors: words 50, 1234 and 25000 give
    // 500000 + 1234 + 0.25 = 501234.25.
    h->easting = w(72) * 10000.0 + w(73) + w(74) * 0.00001;
    h->northing = w(75) * 10000.0 + w(76) + w(77) * 0.00001;
    h->rotation = w(84) + w(85) / 1000.0;
    return true;
}

// The first test that applies gives the message. Of 8-byte data only unswapped IPS version 3 cells
// get through, which is why disimp_line has no step for that size.
std::string disimp_refusal(const DisimpHeader &h) {
    if (h.cell_bytes == 8 && h.swapped)
        return "8 Byte Data Currently Not Supported\nExiting\n";
    if (h.cell_bytes == 8 && h.form != DisimpForm::ips3)
        return "REAL*8 data not currently supported\n";
    if (h.cell_bytes != 1 && h.cell_bytes != 2 && h.cell_bytes != 4 && h.cell_bytes != 8)
        return kestrum::text::format_text("%d bits a cell are not supported\n", h.bits);
    if (!cells_fit(h.lines, h.cells, h.bands))
        return kestrum::text::format_text("An image of %d lines, %d cells and %d bands cannot be "
                                          "imported\n",
                                          h.lines, h.cells, h.bands);
    return {};
}

// The steps depend on their order: convert_float needs the bytes already unswapped, so swapping
// comes before conversion. The line must hold cells * bands * cell_bytes bytes.
void disimp_line(unsigned char *line, const DisimpHeader &h) {
    const int64_t cells = int64_t{h.cells} * h.bands;
    if (h.swapped && h.cell_bytes == 2)
        for (int64_t i = 0; i < cells; ++i)
            std::swap(line[2 * i], line[2 * i + 1]);
    if (h.swapped && h.cell_bytes == 4)
        for (int64_t i = 0; i < cells; ++i)
            std::reverse(line + 4 * i, line + 4 * i + 4);
    // Version 3 cells are IEEE reals already and are left alone. The result is copied in with
    // memcpy because line is a byte buffer, not an array of floats.
    if (h.cell_bytes == 4 && h.form != DisimpForm::ips3)
        for (int64_t i = 0; i < cells; ++i) {
            const float value = convert_float(line + 4 * i);
            std::memcpy(line + 4 * i, &value, 4);
        }
    // Each band's run is reversed by itself, since the bands follow one another within the line.
    // Two bands of three cells, 1 2 3 and 4 5 6, become 3 2 1 and 6 5 4; reversing the whole line
    // would exchange the bands too.
    if (h.origin == 3 || h.origin == 4)
        for (int b = 0; b < h.bands; ++b)
            reverse_cells(line + int64_t{b} * h.cells * h.cell_bytes, h.cells, h.cell_bytes);
}

namespace {

// Origins count from 1, so 3 is "Top Right". Numbers outside 1 to 4 are named "Not Set" and never
// reach the table.
const char *origin_name(int origin) {
    static const char *const kNames[] = {"Top Left", "Bottom Left", "Top Right", "Bottom Right"};
    return origin >= 1 && origin <= 4 ? kNames[origin - 1] : "Not Set";
}

// Only what the last build_str call returns is printed, so the earlier lines reach the user
// through the text build_str has gathered.
void print_contents(const import_info *info, const DisimpHeader &h) {
    using kestrum::text::format_text;
    build_str("----Import DISIMP: file Table of Contents-----\n");
    build_str(format_text("File name   : %s\n", info->input_name).c_str());
    build_str("File format : DISIMP format\n");
    build_str(format_text("Version ID  : '%s'\n", h.version.c_str()).c_str());
    build_str(format_text("Coord Type  : %d\n", h.coord_type).c_str());
    build_str(format_text("Coord Units : %d\n", h.coord_units).c_str());
    build_str(format_text("# of lines  : %d\n", h.lines).c_str());
    build_str(format_text("# of cells  : %d\n", h.cells).c_str());
    build_str(format_text("# of bands  : %d\n", h.bands).c_str());
    build_str(format_text("Cell size X : %lf\n", h.cell_x).c_str());
    build_str(format_text("Cell size Y : %lf\n", h.cell_y).c_str());
    build_str(format_text("bytes/cell  : %d\n", h.cell_bytes).c_str());
    build_str(format_text("Easting     : %f\n", h.easting).c_str());
    build_str(format_text("Northing    : %f\n", h.northing).c_str());
    static const char *const kKinds[] = {
        "Nr image header records : %d\n", "Nr user data records    : %d\n",
        "Nr user text records    : %d\n", "Nr histogram records    : %d\n"};
    for (int r = 0; r < 4; ++r) {
        build_str(format_text(kKinds[r], h.records[r][0]).c_str());
        // The header counts lengths in 16-bit words; doubling shows them in bytes.
        build_str(format_text("         Length of each : %d\n", 2 * h.records[r][1]).c_str());
    }
    build_str(format_text("Header length           : %d\n", h.header_bytes).c_str());
    build_str(format_text("Origin of Image coordinates is %s\n", origin_name(h.origin)).c_str());
    if (h.null_kind == 1 || h.null_kind == 2)
        build_str(format_text("NullCell Val: %lf\n", h.null_value).c_str());
    ix_verbose_text("%s", build_str("-----------------------------------------------\n"));
}

// Reads until size bytes are in: false at the end of the input or after a failed read.
bool read_line(int fd, unsigned char *to, int64_t size) {
    // A read may deliver less than was asked for, from a pipe for example, so the loop goes on
    // from where the last one stopped. A size of 0 succeeds at once.
    while (size > 0) {
        const ssize_t got = read(fd, to, static_cast<size_t>(size));
        // A read interrupted by a signal before it got any data is simply tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        to += got;
        size -= got;
    }
    return true;
}

// Checks the header and the input's size before any output is made, so those failures return 1
// directly. Once the outputs are named, failures leave through finish_classic_import with ok
// false.
int run_disimp(import_info *info, int argc, char **argv) {
    if (!start_classic_import(info, argc, argv, DataType_Raster, kGuiMessages | kSkipFiles))
        return 1;
    OwnedFd in;
    if (!open_input_fd(info, &in.fd))
        return 1;
    std::vector<unsigned char> bytes(16384, 0);
    if (!read_line(in.fd, bytes.data(), kDisimpRead)) {
        import_message(info, "%s: Could not read header information from input dataset.\n",
                       progname);
        return 1;
    }
    DisimpHeader h;
    if (!disimp_header(bytes.data(), &h)) {
        import_message(info, "DISIMP Version ID [%s]\n", h.version.c_str());
        import_message(info, "%s: Error: '%s' is not a DISIMP format file.\n", progname,
                       info->input_name);
        return 1;
    }
    if (h.version[1] != '1')
        import_message(info, "Error: DISIMP Version ID [%s] - Unsupported disimp type\n",
                       h.version.c_str());
    if (info->verbose)
        import_message(
            info, "%s",
            h.form == DisimpForm::ips2   ? "\n\nCRA IPS Version 2 DISIMP file header detected\n"
            : h.form == DisimpForm::ips3 ? "\n\nCRA IPS Version 3 DISIMP file header detected\n"
                                         : "\n\nStandard DISIMP file header detected\n");
    if (info->debug) {
        import_message(info, "Pre-raster offset = %d\n", 2 * h.pre_raster);
        import_message(info, "Post-raster offset = %d\n", 2 * h.post_raster);
    }
    if (const std::string why = disimp_refusal(h); !why.empty()) {
        import_message(info, "%s", why.c_str());
        return 1;
    }
    // The header read stopped at byte 1024, but the lines of an IPS form start at 1536. The input
    // has to be seekable, as a pipe fails here.
    if (lseek(in.fd, h.header_bytes, SEEK_SET) != h.header_bytes) {
        report_system_error(info, errno);
        return 1;
    }
    info->input_lines = h.lines;
    info->input_cells = h.cells;
    info->input_bands = h.bands;
    // A first cell of 0 or less counts as not given. The last cell is inclusive: first 101 with
    // 512 cells gives 612.
    if (h.first_cell > 0) {
        info->input_first_cell = h.first_cell;
        info->input_last_cell = h.first_cell + h.cells - 1;
    }
    if (h.first_line > 0) {
        info->input_first_line = h.first_line;
        info->input_last_line = h.first_line + h.lines - 1;
    }
    info->input_bytes_per_cell = h.cell_bytes;
    info->output_cell_type = h.cell_type;
    info->cell_size_x = h.cell_x;
    info->cell_size_y = h.cell_y;
    info->rotation = h.rotation;
    info->registration_eastings = h.easting;
    info->registration_northings = h.northing;
    // Tells at which corner of the output the coordinates apply. The output is turned to a top
    // left origin, so a right-hand origin lies at the far cell edge and a bottom one at the far
    // line edge: origin 4 of 400 lines by 512 cells gives x 512, y 400.
    if (h.easting != 0 && h.northing != 0) {
        info->registration_cell_x = h.origin == 3 || h.origin == 4 ? h.cells : 0;
        info->registration_cell_y = h.origin == 2 || h.origin == 4 ? h.lines : 0;
    }
    if (import_setup(info) != 0)
        return 1;
    RasterInfo &in_r = info->input_header->rasterinfo;
    // A null value already set in the input header is kept; the image's own serves only when there
    // is none.
    if (!in_r.null_value_set && (h.null_kind == 1 || h.null_kind == 2)) {
        in_r.NullCellValue = h.null_value;
        in_r.null_value_set = 1;
    }
    // A listing alone ends here, before a dataset is created.
    if (info->toc_only) {
        print_contents(info, h);
        return 0;
    }
    const int64_t line_bytes = int64_t{h.cells} * h.bands * h.cell_bytes;
    const int64_t size = regular_file_size(in.fd);
    const int64_t needed = int64_t{info->lines_skipped_before} + info->output_lines;
    if (size >= 0 && size < h.header_bytes + line_bytes * needed) {
        import_message(info, "\n%s: Unexpected EOF while reading line %d of input.\n", progname,
                       static_cast<int>((size - h.header_bytes) / line_bytes) + 1);
        return 1;
    }
    if (allocate_ie_scanline(info) != 0 || import_create_ds(info) != 0)
        return 1;
    info->output_header->rasterinfo.RegistrationCoord.x = h.easting;
    info->output_header->rasterinfo.RegistrationCoord.y = h.northing;
    if (import_open_ds(info) != 0)
        return 1;
    Outputs outputs;
    outputs.name(progname, info->output_header_name, info->output_data_name);
    if (info->verbose && info->lines_skipped_before > 0)
        import_message(info, "Skipping %d lines at start of import file\n",
                       info->lines_skipped_before);
    // Skipped lines are read and dropped in file order, before any flipping, which leaves the
    // input at the first line wanted.
    for (int32_t i = 0; i < info->lines_skipped_before; ++i)
        if (!read_line(in.fd, info->line_buffer, line_bytes)) {
            import_message(info, "%s: Unexpected EOF while skipping to first line to read.\n",
                           progname);
            return finish_classic_import(info, false, outputs);
        }
    const bool flip = h.origin == 2 || h.origin == 4;
    // Uses the output's bands and cells, which can differ from the input's, because it measures
    // offsets in the output.
    const int64_t out_line_bytes = int64_t{info->output_bands} * info->output_cells * h.cell_bytes;
    bool ok = true;
    for (int32_t a = info->output_first_line; a <= info->output_last_line && ok; ++a) {
        if (info->verbose)
            import_message(info, "\rreading line %d\n", a);
        const int32_t k = a - info->output_first_line;
        // Widened to 64 bits before the multiplication, which would overflow an int beyond about
        // 21 million lines.
        ix_update_gauge(static_cast<int>(int64_t{k + 1} * 100 / info->output_lines));
        if (!read_line(in.fd, info->line_buffer, line_bytes)) {
            report_system_error(info, errno);
            import_message(info, "\n%s: Unexpected EOF while reading line %d of input.\n", progname,
                           a);
            ok = false;
            break;
        }
        disimp_line(info->line_buffer, h);
        void **bands = reinterpret_cast<void **>(info->band_pointers);
        // With a bottom origin the first line read is the lowest, so it goes last: of 400 output
        // lines, k = 0 is written at 399 * out_line_bytes and k = 399 at 0. Otherwise the lines
        // are written one after another without seeking.
        const int rc = flip ? ep_seek_raster(&info->raster, bands, 1,
                                             (info->output_lines - 1 - k) * out_line_bytes)
                            : ep_raster(&info->raster, bands, 1);
        if (!line_written(info, rc, a))
            ok = false;
    }
    return finish_classic_import(info, ok, outputs);
}

} // namespace

int imp_disimp_main(int argc, char **argv) {
    return run_classic_program(run_disimp, argc, argv);
}

} // namespace kestrum::imp
