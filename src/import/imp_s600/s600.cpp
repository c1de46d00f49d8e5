// imp_s600: an S600 image read brick row by brick row into a dataset interleaved by line.

#include "s600.h"

#include "classic_run.h"
#include "import_common.h"

#include "kestrum/import/import_framework.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kestrum::imp {

int s600_prefix(const unsigned char *first) {
    if (first[0] == 'I' && first[1] == 'I')
        return 1024;
    if (first[8] == 'I' && first[9] == 'I')
        return 1536;
    return 0;
}

std::string s600_header(const unsigned char *header, int prefix, S600Header *h) {
    *h = S600Header{};
    h->prefix = prefix;
    auto at = [&](int offset, bool swap) {
        uint32_t v;
        std::memcpy(&v, header + offset, 4);
        return static_cast<int32_t>(swap ? __builtin_bswap32(v) : v);
    };
    h->type = at(4, false);
    if (h->type > 20) {
        h->swapped = true;
        h->type = at(4, true);
        if (h->type > 20)
            return "%s: Cannot decipher dataType byteorder. Unsupported Header format or not a "
                   "s600 file.\n";
    }
    switch (h->type) {
    case 0:
        return "%s: Sorry, unable to import Bit data type\n";
    case 1:
        h->cell_bytes = 1;
        h->cell_type = CellType_Unsigned8BitInteger;
        break;
    case 2:
        h->cell_bytes = 2;
        h->cell_type = CellType_Unsigned16BitInteger;
        break;
    case 3:
        h->cell_bytes = 4;
        h->cell_type = CellType_Unsigned32BitInteger;
        break;
    case 4:
        h->cell_bytes = 4;
        h->cell_type = CellType_IEEE4ByteReal;
        break;
    case 5:
        return "%s: Sorry, unable to import Double real type\n";
    case 6:
    case 7:
        return "%s: Sorry, unable to import complex data type\n";
    default:
        return "%s: Unknown data type. Is this really an s600 file?\n";
    }
    h->cells = at(8, h->swapped);
    h->lines = at(12, h->swapped);
    h->bands = at(16, h->swapped);
    h->fourth = at(20, h->swapped);
    if (h->fourth != 1)
        return "%s: Sorry, 4 dimension data not supported - 4th dimension is %d pixels\n";
    if (!cells_fit(h->lines, h->cells, h->bands))
        return "%s: The image's sizes cannot be imported. Is this really an s600 file?\n";
    h->brick_lines = kS600Block / (128 * h->cell_bytes);
    h->across = (int64_t{h->cells} + 127) / 128;
    h->down = (int64_t{h->lines} + h->brick_lines - 1) / h->brick_lines;
    return {};
}

void s600_spread_brick(const unsigned char *brick, const S600Header &h, int64_t column,
                       unsigned char *row) {
    const int64_t width = h.across * 128 * h.cell_bytes;
    for (int l = 0; l < h.brick_lines; ++l)
        std::memcpy(row + l * width + column * 128 * h.cell_bytes, brick + l * 128 * h.cell_bytes,
                    static_cast<size_t>(128 * h.cell_bytes));
}

namespace {

bool read_at(int fd, int64_t offset, unsigned char *to, int64_t size) {
    while (size > 0) {
        const ssize_t got = pread(fd, to, static_cast<size_t>(size), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        to += got;
        offset += got;
        size -= got;
    }
    return true;
}

// The lines of the image in order, one brick row read at a time.
class Lines {
  public:
    Lines(int fd, const S600Header &h)
        : fd_(fd), h_(h), row_(static_cast<size_t>(h.bands * h.across * kS600Block)),
          brick_(kS600Block) {}
    // The next line into `line` (band after band, cells cells each); false after a failed read.
    bool next(unsigned char *line) {
        if (taken_ == h_.brick_lines || brick_row_ < 0) {
            ++brick_row_;
            for (int b = 0; b < h_.bands; ++b)
                for (int64_t c = 0; c < h_.across; ++c) {
                    if (!read_at(fd_, h_.brick(b, brick_row_, c), brick_.data(), kS600Block))
                        return false;
                    s600_spread_brick(brick_.data(), h_, c,
                                      row_.data() + int64_t{b} * h_.across * kS600Block);
                }
            taken_ = 0;
        }
        const int64_t width = h_.across * 128 * h_.cell_bytes;
        const int64_t bytes = int64_t{h_.cells} * h_.cell_bytes;
        for (int b = 0; b < h_.bands; ++b) {
            unsigned char *to = line + b * bytes;
            std::memcpy(to, row_.data() + int64_t{b} * h_.across * kS600Block + taken_ * width,
                        static_cast<size_t>(bytes));
            if (h_.swapped && h_.cell_bytes > 1)
                for (int64_t i = 0; i < h_.cells; ++i)
                    std::reverse(to + i * h_.cell_bytes, to + (i + 1) * h_.cell_bytes);
        }
        ++taken_;
        return true;
    }

  private:
    int fd_;
    const S600Header &h_;
    std::vector<unsigned char> row_, brick_;
    int64_t brick_row_ = -1;
    int taken_ = 0;
};

int run_s600(import_info *info, int argc, char **argv) {
    if (!start_classic_import(info, argc, argv, DataType_Raster, 0))
        return 1;
    FILE *out = ksm_ReturnStdOut();
    std::fprintf(out, "%s: Start of open_import '%s'\n", progname, info->input_name);
    std::fflush(out);
    if (info->files_to_skip > 0 && do_file_skip(info) != 0)
        return 1;
    OwnedFd in;
    in.fd = open(info->input_name, O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) {
        std::fprintf(out, "%s: System error: '%s'\n", progname, std::strerror(errno));
        std::fflush(out);
        import_message(info, "%s: Could not open input dataset '%s'\n", progname, info->input_name);
        return 1;
    }
    unsigned char block[kS600Block];
    if (!read_at(in.fd, 0, block, kS600Block)) {
        import_message(info, "%s: Could not read S600 header (wanted %d bytes).\n", progname,
                       kS600Block);
        return 1;
    }
    const int prefix = s600_prefix(block);
    if (prefix == 1024 && info->verbose > 1)
        import_message(info, "Skipping non-IIS 1024 byte header...\n");
    if (prefix == 1536 && info->verbose > 1)
        import_message(info, "Skipping 1536 byte header ...\n");
    if (prefix > 0 && !read_at(in.fd, prefix, block, kS600Block)) {
        import_message(info, "%s: Could not get header (wanted %d bytes).\n", progname, kS600Block);
        return 1;
    }
    S600Header h;
    if (std::string why = s600_header(block, prefix, &h); !why.empty()) {
        why.replace(why.find("%s"), 2, progname);
        if (const size_t at = why.find("%d"); at != std::string::npos)
            why.replace(at, 2, std::to_string(h.fourth));
        import_message(info, "%s", why.c_str());
        return 1;
    }
    if (info->verbose > 1) {
        import_message(info, "There are %d lines down in a brickie\n", h.brick_lines);
        import_message(info, "There are %d brickies across a line\n", static_cast<int>(h.across));
    }
    info->input_cells = h.cells;
    info->input_lines = h.lines;
    info->input_bands = h.bands;
    info->input_bytes_per_cell = h.cell_bytes;
    info->output_cell_type = h.cell_type;
    if (import_setup(info) != 0)
        return 1;
    null_value_defaults_to_zero(info);
    if (info->toc_only) {
        using kestrum::text::format_text;
        build_str("----Imports600: file Table of Contents-----\n");
        build_str(format_text("File name   : %s\n", info->input_name).c_str());
        build_str("File format : S600 format\n");
        build_str(format_text("# of lines  : %d\n", h.lines).c_str());
        build_str(format_text("# of cells  : %d\n", h.cells).c_str());
        build_str(format_text("# of bands  : %d\n", h.bands).c_str());
        build_str(format_text("bytes/cell  : %d\n", h.cell_bytes).c_str());
        ix_verbose_text("%s", build_str("-----------------------------------------------\n"));
        return 0;
    }
    // Every brick of the image must be in the file.
    const int64_t size = regular_file_size(in.fd);
    if (size >= 0 && size < h.end()) {
        import_message(info, "%s: The file holds %lld bytes; its bricks need %lld.\n", progname,
                       static_cast<long long>(size), static_cast<long long>(h.end()));
        return 1;
    }
    if (allocate_ie_scanline(info) != 0 || import_create_ds(info) != 0 || import_open_ds(info) != 0)
        return 1;
    Outputs outputs;
    outputs.name(progname, info->output_header_name, info->output_data_name);
    Lines lines(in.fd, h);
    if (info->verbose && info->lines_skipped_before > 0)
        import_message(info, "Skipping %d lines at start of import file\n",
                       info->lines_skipped_before);
    for (int32_t i = 0; i < info->lines_skipped_before; ++i)
        if (!lines.next(info->line_buffer)) {
            import_message(info, "%s: Unexpected EOF while skipping to first line to read.\n",
                           progname);
            return finish_classic_import(info, false, outputs);
        }
    bool ok = true;
    for (int32_t a = info->output_first_line; a <= info->output_last_line; ++a) {
        if (info->verbose)
            import_message(info, "reading line %d\n", a);
        if (info->gui)
            ksm_printf("COMPLETE: %d\r", static_cast<int>(int64_t{a - info->output_first_line + 1} *
                                                          100 / info->output_lines));
        if (!lines.next(info->line_buffer)) {
            report_system_error(info, errno);
            import_message(info, "\n%s: Unexpected EOF while reading line %d of input.\n", progname,
                           a);
            ok = false;
            break;
        }
        if (const int rc =
                ep_raster(&info->raster, reinterpret_cast<void **>(info->band_pointers), 1);
            rc != 0) {
            import_message(info, "error is: %d\n", rc);
            import_message(info, "\n%s: Unable to write line %d to output (error=%d)\n", progname,
                           a, rc);
            ok = false;
            break;
        }
    }
    return finish_classic_import(info, ok, outputs);
}

} // namespace

int imp_s600_main(int argc, char **argv) {
    return run_classic_program(run_s600, argc, argv);
}

} // namespace kestrum::imp
