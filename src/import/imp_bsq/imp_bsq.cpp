// imp_bsq: a raw band-sequential file (disk file or tape) copied cell for cell into a native
// dataset. The input is read through one large buffer so that a tape is read in large blocks;
// each band starts with a seek where the input allows one, and is otherwise read on in sequence.

#include "imp_bsq.h"

#include "import_common.h"
#include "ix_run.h"

#include "kestrum/engine/raster.h"
#include "kestrum/import/import_control.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/import_headers.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/generic_file.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrum::imp {

namespace {

constexpr uint32_t kSwitches = 0xFE027F7;
constexpr int64_t kBufferBytes = 1048576;

// The read buffer: whole lines are taken from it; it is refilled from the input when less than
// a line is left.
class LineBuffer {
  public:
    LineBuffer(ksm_generic_file *in, int64_t line_bytes)
        : in_(in), line_(line_bytes), size_(std::max(kBufferBytes, line_bytes)) {
        void *block = nullptr;
        ksm_generic_alloc_buffer(in, static_cast<int>(size_), &block);
        data_ = static_cast<unsigned char *>(block);
    }
    ~LineBuffer() { ksm_generic_free_buffer(data_); }
    LineBuffer(const LineBuffer &) = delete;
    LineBuffer &operator=(const LineBuffer &) = delete;

    void reset() { position_ = valid_ = 0; }
    // The next whole line, or null at the end of the input.
    const unsigned char *take() {
        if (valid_ - position_ < line_ && !refill())
            return nullptr;
        const unsigned char *line = data_ + position_;
        position_ += line_;
        return line;
    }

  private:
    bool refill() {
        if (read_failed_) {
            read_failed_ = false;
            if (ix_get_answer("Have reached end-of-file on input. \nIf you are reading from "
                              "tape, please make the mag-tape unit\non-line with the next "
                              "volume."))
                return false;
        }
        const int64_t left = valid_ - position_;
        std::memmove(data_, data_ + position_, static_cast<size_t>(left));
        position_ = 0;
        valid_ = left;
        while (valid_ < size_) {
            int got = 0;
            if (ksm_generic_read(in_, data_ + valid_, static_cast<int>(size_ - valid_), &got) !=
                    0 ||
                got < 0) {
                ix_verbose_text("KSS Error: %s\n", KSS_error_text());
                read_failed_ = true;
                break;
            }
            if (got == 0)
                break;
            valid_ += got;
        }
        return valid_ >= line_;
    }

    ksm_generic_file *in_;
    int64_t line_;
    int64_t size_;
    unsigned char *data_ = nullptr;
    int64_t position_ = 0;
    int64_t valid_ = 0;
    bool read_failed_ = false;
};

int output_band(const BsqLayout &l, int32_t band) {
    if (!l.band_indexes)
        return band;
    for (int32_t k = 0; k < l.band_count; ++k)
        if (l.band_indexes[k] == band)
            return k;
    return -1;
}

// Where the gauge stands once `done` band lines of the window have been read, band after band:
// each distinct value in turn, as reading the bands in sequence shows them.
void advance_gauge(const BsqLayout &l, int64_t &shown, int64_t done) {
    const int64_t window_lines = l.last_line - l.first_line + 1;
    for (; shown < done; ++shown)
        ix_update_gauge(
            static_cast<int>(shown / window_lines * 100 / l.bands +
                             (shown % window_lines + 1) * 100 / (int64_t{l.bands} * window_lines)));
}

// A whole input file on disk is copied in blocks of lines: each block of every selected band is
// read at its place, and the block's output lines are written one after another, so that the
// output is written from its start to its end once. False when the input or the output is not
// such that this gives what copying band after band gives (a tape, a short file, an output
// band with no input band); the copy has then not begun.
constexpr int64_t kBlockBytes = int64_t{4} << 20;

enum class Blocks { done, failed, not_possible };

Blocks copy_in_blocks(ksm_generic_file *in, const BsqLayout &l, RasterHandle *out,
                      const char *program) {
    const int64_t line_bytes = int64_t{l.cells} * l.cell_bytes;
    const int64_t band_bytes = line_bytes * l.lines;
    const int64_t window_lines = l.last_line - l.first_line + 1;
    const int64_t out_bytes = out->bytes_per_band;
    const int64_t first_byte = int64_t{l.first_cell} * l.cell_bytes;
    struct stat st {};
    if (in->kind != KSM_FILEMODE_REGULAR || out->replacement == nullptr || out->nr_bands <= 0 ||
        window_lines <= 0 || l.bands <= 0 || fstat(in->fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size < l.header_skip + band_bytes * l.bands || out_bytes <= 0 ||
        first_byte + out_bytes > line_bytes)
        return Blocks::not_possible;
    // The input band of each output band: the last one that names it, as when the bands are
    // written in turn.
    std::vector<int32_t> source(static_cast<size_t>(out->nr_bands), -1);
    for (int32_t b = 0; b < l.bands; ++b) {
        const int k = output_band(l, b);
        if (k >= out->nr_bands)
            return Blocks::not_possible;
        if (k >= 0)
            source[static_cast<size_t>(k)] = b;
    }
    for (int32_t b : source)
        if (b < 0)
            return Blocks::not_possible;

    const int64_t block_lines =
        std::clamp<int64_t>(kBlockBytes / (line_bytes * out->nr_bands), 1, window_lines);
    std::vector<std::vector<unsigned char>> blocks(static_cast<size_t>(out->nr_bands));
    std::vector<void *> lines(static_cast<size_t>(out->nr_bands));
    for (auto &block : blocks)
        block.resize(static_cast<size_t>(block_lines * line_bytes));
    const bool gui = ix_selected_gui() != 0;
    int64_t shown = 0;
    for (int64_t first = 0; first < window_lines; first += block_lines) {
        const int64_t count = std::min(block_lines, window_lines - first);
        for (size_t k = 0; k < blocks.size(); ++k) {
            const int64_t at =
                l.header_skip + source[k] * band_bytes + (l.first_line + first) * line_bytes;
            unsigned char *data = blocks[k].data();
            const int64_t want = count * line_bytes;
            int64_t got = 0;
            while (got < want) {
                const ssize_t n = pread(in->fd, data + got, static_cast<size_t>(want - got),
                                        static_cast<off_t>(at + got));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                got += n;
            }
            if (got < want) {
                ix_error_text("Unexpected EOF while reading line %d of input in band #%d.\n",
                              static_cast<int>(l.first_line + first + got / line_bytes), source[k]);
                return Blocks::failed;
            }
            // The window's cells of each line, one after another.
            if (first_byte != 0 || out_bytes != line_bytes)
                for (int64_t i = 0; i < count; ++i)
                    std::memmove(data + i * out_bytes, data + i * line_bytes + first_byte,
                                 static_cast<size_t>(out_bytes));
        }
        for (int64_t i = 0; i < count; ++i) {
            for (size_t k = 0; k < blocks.size(); ++k)
                lines[k] = blocks[k].data() + i * out_bytes;
            const int64_t line = first + i;
            if (ep_seek_raster(out, lines.data(), 1,
                               out->header_offset + line * out->nr_bands * out_bytes) != 0) {
                ix_error_text("\n%s: Unable to write line %d to output (error=%s)\n", program,
                              static_cast<int>(l.first_line + line), KSS_error_text());
                return Blocks::failed;
            }
        }
        if (gui)
            advance_gauge(l, shown, (first + count) * l.bands);
    }
    return Blocks::done;
}

} // namespace

bool bsq_copy(ksm_generic_file *in, const BsqLayout &l, RasterHandle *out, const char *program) {
    const int64_t line_bytes = int64_t{l.cells} * l.cell_bytes;
    const int64_t band_bytes = line_bytes * l.lines;
    const int32_t window_lines = l.last_line - l.first_line + 1;
    const bool verbose = ix_selected_verbose() != 0;
    const bool gui = ix_selected_gui() != 0;
    // Each line read is told when verbose: the bands are then read in turn.
    if (!verbose)
        switch (copy_in_blocks(in, l, out, program)) {
        case Blocks::done:
            return true;
        case Blocks::failed:
            return false;
        case Blocks::not_possible:
            break;
        }
    LineBuffer buffer(in, line_bytes);
    for (int32_t b = 0; b < l.bands; ++b) {
        // Where the input cannot seek (a tape), the band follows the one before it: the bytes
        // of it already in the buffer are kept.
        if (ksm_generic_lseek(in, l.header_skip + b * band_bytes, SEEK_SET, nullptr) == 0)
            buffer.reset();
        else
            ix_verbose_text("ERROR : ksm_generic_lseek failed {%s}\n", KSS_error_text());
        if (l.first_line > 0 && verbose)
            ix_verbose_text("Skipping %d lines at start of import file\n", l.first_line);
        for (int32_t a = 0; a < l.first_line; ++a) {
            if (!buffer.take()) {
                ix_error_text("%s: unexpected EOF while skipping to first line to read.\n",
                              program);
                return false;
            }
        }
        const int k = output_band(l, b);
        for (int32_t a = l.first_line; a <= l.last_line; ++a) {
            if (verbose)
                ix_verbose_text("\rreading line %d\n", a);
            if (gui)
                ix_update_gauge(static_cast<int>(int64_t{b} * 100 / l.bands +
                                                 int64_t{a - l.first_line + 1} * 100 /
                                                     (int64_t{l.bands} * window_lines)));
            const unsigned char *line = buffer.take();
            if (!line) {
                ix_error_text("Unexpected EOF while reading line %d of input in band #%d.\n", a, b);
                return false;
            }
            if (k >= 0 && ep_raster_1band_1line(out, line + int64_t{l.first_cell} * l.cell_bytes, k,
                                                a - l.first_line) != 0) {
                ix_error_text("\n%s: Unable to write line %d to output (error=%s)\n", program, a,
                              KSS_error_text());
                return false;
            }
        }
        const int32_t after = l.lines - l.last_line - 1;
        if (after > 0 && verbose)
            ix_verbose_text("Skipping %d lines at end of import file\n", after);
        for (int32_t a = 0; a < after; ++a) {
            if (!buffer.take()) {
                ix_error_text("Unexpected EOF while skipping to end of band.\n");
                return false;
            }
        }
    }
    return true;
}

namespace {

int run_bsq(IxRun &run, int argc, char **argv) {
    DatasetHeader *h = run.header;
    ImportControl *c = run.control;
    kestrum::text::set_out(&h->Description, "Obtained from a Binary BSQ data file");
    h->DataType = DataType_Raster;
    h->ByteOrder = ByteOrder_MSBFirst;
    h->rasterinfo.CellType = CellType_Unsigned8BitInteger;
    h->rasterinfo.CellSize = 1;
    if (int status = run.parse(argc, argv); status >= 0)
        return status;
    int cell_bytes = 1;
    RasterInfo &r = h->rasterinfo;
    r.CellType = cell_type_of_code(r.CellType, &cell_bytes);
    r.CellSize = cell_bytes;

    if (ix_selected_debug())
        ix_verbose_text("Debug: Input file name is %s\n", c->file_name);
    ksm_generic_file *in = nullptr;
    if (ksm_generic_open(&in, c->file_name) != 0) {
        ix_error_text("%s: %s\n", run.program, KSS_error_text());
        return 1;
    }
    struct Closer {
        ksm_generic_file *&in;
        RasterHandle out{};
        ~Closer() {
            if (in)
                ksm_generic_close(in);
            ec_raster(&out);
        }
    } files{in};
    if (!run.read_sensor()) {
        ix_error_text("Can't get sensor information from sensor file %s", h->SensorName);
        return 1;
    }
    if (!run.settle())
        return 1;

    BsqLayout l{raw_window(c, cell_bytes)};
    l.band_indexes = c->band_indexes;
    l.band_count = c->band_index_count;
    // Every band is read whole, so the input must hold them all.
    const int64_t line_bytes = int64_t{l.cells} * l.cell_bytes;
    const int64_t size = regular_file_size(c->file_name);
    if (!cells_fit(l.lines, l.cells, l.bands) || line_bytes >= INT_MAX / 2 ||
        (size >= 0 && size < l.header_skip + line_bytes * l.lines * l.bands)) {
        int64_t whole = size >= 0 ? std::max<int64_t>(0, size - l.header_skip) / line_bytes : 0;
        int64_t band = std::min<int64_t>(whole / std::max(1, l.lines), l.bands - 1);
        ix_error_text("Unexpected EOF while reading line %d of input in band #%d.\n",
                      static_cast<int>(whole - band * l.lines), static_cast<int>(band));
        return 1;
    }

    const std::string header_name = run.output_header_name();
    Outputs outputs;
    if (!run.open_output(&files.out, header_name, &outputs, "", "output data file"))
        return 1;
    return finish_raw_copy(run, bsq_copy(in, l, &files.out, run.program), header_name, &in,
                           &files.out, outputs);
}

} // namespace

int imp_bsq_main(int argc, char **argv) {
    return run_ix_program(argc, argv, "imp_bsq", kSwitches, run_bsq);
}

} // namespace kestrum::imp
