// The raw image reader, and the mapped data file of a dataset header, against GDAL reading the
// same file through an ENVI header: every interleave, cell type and byte order, with a header
// offset and a window of lines, cells and bands.

#include "kestrum/algorithms/mapped_dataset.h"
#include "kestrum/platform/memory.h"
#include "kestrum/util/byte_order.h"
#include "kestrum/util/numbers.h"
#include "test_support.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using kestrum_test::read_file;
using kestrum_test::TempDir;
using kestrum_test::write_file;

namespace {

// The three extents are all different, so a mix-up of lines, cells and bands would give other
// bytes and not a chance match.
constexpr int kLines = 5, kCells = 7, kBands = 3;
// The offset is odd, so multi-byte cells start at unaligned addresses in the mapped file. That is
// why the code below copies bytes and never reads a typed value through the view.
constexpr int kOffset = 37; // bytes before the data

// One cell type under the numbering of each reader: size goes into the process_image() job, envi
// into the header GDAL reads, and header into the DatasetHeader used for mapping.
struct CellType {
    const char *name;
    int size;
    int envi;       // ENVI's data type code
    int32_t header; // the dataset header's cell type
};

// Seven rows, by three interleaves and two byte orders, make 42 images. The totals at the end of
// ReadsWhatGdalReads repeat the 7, so a new row needs a change there too.
const CellType cell_types[] = {
    {"u8", 1, 1, CellType_Unsigned8BitInteger},    {"s16", 2, 2, CellType_Signed16BitInteger},
    {"u16", 2, 12, CellType_Unsigned16BitInteger}, {"s32", 4, 3, CellType_Signed32BitInteger},
    {"u32", 4, 13, CellType_Unsigned32BitInteger}, {"f32", 4, 4, CellType_IEEE4ByteReal},
    {"f64", 8, 5, CellType_IEEE8ByteReal}};

// These numbers are handed to process_image() as job.interleave, so they are part of its interface
// and can't be renumbered here alone.
enum Interleave { BIL = 1, BSQ = 2, BIP = 3 };

// Values of one cell, in the machine's order: random bytes, with reals kept finite.
std::vector<uint8_t> cell_value(std::mt19937 &rng, const CellType &t) {
    std::vector<uint8_t> v(static_cast<size_t>(t.size));
    if (std::strcmp(t.name, "f32") == 0) {
        // The quotient runs from 0 to about 14285.6, so the values lie between -5000 and about
        // 9285.6. Raw random bytes could also form a NaN or an infinity.
        float f = static_cast<float>(rng() % 100000) / 7.0f - 5000.0f;
        std::memcpy(v.data(), &f, 4);
    } else if (std::strcmp(t.name, "f64") == 0) {
        // Here the range is -99999 to 233334, and most values have a fraction that fills the low
        // bits of the double.
        double d = static_cast<double>(rng() % 1000000) / 3.0 - 99999.0;
        std::memcpy(v.data(), &d, 8);
    } else {
        // Each byte takes one draw from the generator. The seed is fixed in the test, so the
        // images are the same on every run.
        for (uint8_t &b : v)
            b = static_cast<uint8_t>(rng());
    }
    return v;
}

// Cell (line, cell) of band b in the file's order of bytes.
struct Image {
    std::vector<std::vector<uint8_t>> cells; // [(band * lines + line) * cells + cell]
    const std::vector<uint8_t> &at(int b, int l, int c) const {
        return cells[static_cast<size_t>((b * kLines + l) * kCells + c)];
    }
};

// Lays the cells out as a file: 37 filler bytes, then the cells in the order of the interleave.
// The cells of the Image stay in the machine's order, and swap says that the file wants the other
// one. The filler is a visible letter, so a reader that ignores the offset returns 'h' bytes.
std::string file_bytes(const Image &img, Interleave il, bool swap) {
    std::string out(kOffset, 'h');
    auto put = [&](int b, int l, int c) {
        // A copy, because at() returns a reference into the image and the reversal must not reach
        // it.
        std::vector<uint8_t> v = img.at(b, l, c);
        if (swap)
            std::reverse(v.begin(), v.end());
        out.append(v.begin(), v.end());
    };
    // The loops run from the slowest to the fastest index: band, line, cell for BSQ; line, band,
    // cell for BIL; line, cell, band for BIP. The second cell written is therefore cell 1 of band
    // 0 for BSQ and BIL, but cell 0 of band 1 for BIP.
    for (int outer = 0; outer < (il == BSQ ? kBands : kLines); ++outer)
        for (int middle = 0; middle < (il == BSQ ? kLines : il == BIL ? kBands : kCells); ++middle)
            for (int inner = 0; inner < (il == BIP ? kBands : kCells); ++inner) {
                // put() takes band, line, cell in that order, so each branch sorts the loop
                // counters back into it.
                if (il == BSQ)
                    put(outer, middle, inner);
                else if (il == BIL)
                    put(middle, outer, inner);
                else
                    put(inner, outer, middle);
            }
    return out;
}

std::string envi_header(const CellType &t, Interleave il, bool big_endian) {
    return "ENVI\nsamples = " + std::to_string(kCells) + "\nlines = " + std::to_string(kLines) +
           "\nbands = " + std::to_string(kBands) + "\nheader offset = " + std::to_string(kOffset) +
           "\nfile type = ENVI Standard\ndata type = " + std::to_string(t.envi) +
           "\ninterleave = " +
           (il == BIL   ? "bil"
            : il == BSQ ? "bsq"
                        : "bip") +
           "\nbyte order = " + (big_endian ? "1" : "0") + "\n";
}

// The window of one band as the mapped data file of a band-interleaved-by-line dataset holds it,
// brought to the machine's order; empty when the file does not map.
std::string mapped_window(const std::string &image, const CellType &t, int band, int first_line,
                          int last_line, int first_cell, int last_cell) {
    DatasetHeader *h = nullptr;
    if (df_raster_dshdr(&h, image.c_str(), kCells, kLines, kBands, t.header) != 0)
        return "";
    // Set before the mapping is made, since the position of each line below is counted from
    // m->header_offset.
    h->HeaderOffset = kOffset;
    char *error = nullptr;
    MappedDataset *m = mmap_dataset(h, &error, "r");
    // The header is released on both paths here; from this point on only m is used.
    ef_dshdr(h);
    if (m == nullptr) {
        ADD_FAILURE() << error;
        safe_free(error);
        return "";
    }
    std::string out;
    const auto *view = static_cast<const char *>(m->view);
    // The width is in bytes: cells 3 to 6 of an f64 image give 4 * 8 = 32.
    const int64_t width = int64_t{last_cell - first_cell + 1} * m->cell_size;
    for (int l = first_line; l <= last_line; ++l) {
        std::string line(view + m->header_offset + (l - 1) * m->line_size +
                             (band - 1) * m->band_line_size + (first_cell - 1) * m->cell_size,
                         static_cast<size_t>(width));
        // The call names no byte order; the order of the image has to be set with set_byteorder()
        // before this function is called.
        smart_byteswap(line.data(), last_cell - first_cell + 1, m->cell_size);
        out += line;
    }
    // Success is 1 here, not 0. The window was copied into out, so it outlives the mapping.
    EXPECT_EQ(munmap_dataset(&m, &error), 1);
    return out;
}

TEST(RawImageReader, ReadsWhatGdalReads) {
    TempDir dir;
    const std::string script = kestrum_test::data_path("algorithms/gdal_window.py");
    std::mt19937 rng(11);
    const bool machine_big = byteorder() == 1;
    // Numbers count from 1 and both ends are included: 3 lines of 4 cells in each of 2 bands.
    // Lines and cells are left out on both sides of the window, so an error of one at either end
    // changes the result.
    const int first_line = 2, last_line = 4, first_cell = 3, last_cell = 6, first_band = 2,
              last_band = 3;
    int compared = 0, mapped = 0;
    // Every image is written first and GDAL reads them all in one process (a process an image
    // would start Python and GDAL 42 times).
    struct Case {
        // Points into cell_types, which lives as long as the program, so copies of a Case stay
        // valid.
        const CellType *t;
        Interleave il;
        bool big;
        std::string image, prefix;
    };
    std::vector<Case> cases;
    std::string jobs;
    for (const CellType &t : cell_types)
        for (Interleave il : {BIL, BSQ, BIP})
            for (bool big : {false, true}) {
                Image img;
                for (int i = 0; i < kBands * kLines * kCells; ++i)
                    img.cells.push_back(cell_value(rng, t));
                // The number of cases so far makes the names unique, from image0 to image41.
                const std::string n = std::to_string(cases.size());
                const Case c{&t, il, big, dir.file("image" + n), dir.file("gdal_band" + n + "_")};
                // The bytes are reversed just when the image's order is not the machine's own.
                write_file(c.image, file_bytes(img, il, big != machine_big));
                write_file(c.image + ".hdr", envi_header(t, il, big));
                // One tab-separated line a job. The cell and line offsets count from 0 and are
                // followed by width and height, while the bands still count from 1: here 2, 1, 4,
                // 3, 2, 3 between the image and the prefix.
                jobs += c.image + "\t" + std::to_string(first_cell - 1) + "\t" +
                        std::to_string(first_line - 1) + "\t" +
                        std::to_string(last_cell - first_cell + 1) + "\t" +
                        std::to_string(last_line - first_line + 1) + "\t" +
                        std::to_string(first_band) + "\t" + std::to_string(last_band) + "\t" +
                        c.prefix + "\n";
                cases.push_back(c);
            }
    write_file(dir.file("jobs"), jobs);
    int status = 0;
    const std::string said = kestrum_test::command_output(
        "/usr/bin/python3 " + kestrum_test::shell_quote(script) + " - < " +
            kestrum_test::shell_quote(dir.file("jobs")) + " 2>&1",
        status);
    // Fatal, because without GDAL's files the comparisons below have nothing to compare with.
    ASSERT_EQ(status, 0) << "GDAL could not read the images: " << said;
    for (const Case &c : cases) {
        const CellType &t = *c.t;
        const Interleave il = c.il;
        const bool big = c.big;
        const std::string &image = c.image, &prefix = c.prefix;
        SCOPED_TRACE(std::string(t.name) +
                     (il == BIL   ? " bil"
                      : il == BSQ ? " bsq"
                                  : " bip") +
                     (big ? " big-endian" : " little-endian"));
        // 1 stands for big-endian and 2 for little-endian. The setting is shared by the whole
        // process and holds for process_image() and for the mapped window further down.
        set_byteorder(byteorder(), big ? 1 : 2);
        // A band outside the window keeps -1 and gets no output file; the inputs are opened for
        // all bands. Each open() has its own file position, so reading one band does not move
        // another.
        std::vector<int> in(kBands), out(kBands, -1);
        for (int b = 0; b < kBands; ++b) {
            in[b] = open(image.c_str(), O_RDONLY);
            if (b + 1 >= first_band && b + 1 <= last_band)
                out[b] = open(dir.file("ours" + std::to_string(b + 1)).c_str(),
                              O_CREAT | O_TRUNC | O_WRONLY, 0600);
        }
        process_image_info job{};
        job.in_fds = in.data();
        job.out_fds = out.data();
        job.lines = kLines;
        job.cells = kCells;
        job.bands = kBands;
        job.cell_size = t.size;
        job.interleave = il;
        // Both record sizes are those of a full line of 7 cells, although only 4 cells of a line
        // are written, as the size check below shows.
        job.in_record_size = kCells * t.size;
        job.out_record_size = kCells * t.size;
        job.mode = 1;
        job.first_line = first_line;
        job.last_line = last_line;
        job.first_cell = first_cell;
        job.last_cell = last_cell;
        job.first_band = first_band;
        job.last_band = last_band;
        job.file_skip = kOffset;
        EXPECT_EQ(process_image(&job), 0);
        process_image_release(&job);
        // The descriptors belong to the test and are closed here. The output names are reused for
        // the next image, where O_TRUNC drops the old content.
        for (int b = 0; b < kBands; ++b) {
            close(in[b]);
            if (out[b] >= 0)
                close(out[b]);
        }
        for (int b = first_band; b <= last_band; ++b) {
            const std::string ours = read_file(dir.file("ours" + std::to_string(b)));
            EXPECT_EQ(ours.size(), static_cast<size_t>((last_line - first_line + 1) *
                                                       (last_cell - first_cell + 1) * t.size));
            // Compared byte by byte, so a real that differs in its last bit fails.
            EXPECT_EQ(ours, read_file(prefix + std::to_string(b))) << "band " << b;
            ++compared;
            // A dataset's own data file is interleaved by line.
            if (il == BIL) {
                EXPECT_EQ(mapped_window(image, t, b, first_line, last_line, first_cell, last_cell),
                          read_file(prefix + std::to_string(b)))
                    << "mapped band " << b;
                ++mapped;
            }
        }
    }
    // With both orders equal, later tests in this process do not inherit the order of the last
    // image.
    set_byteorder(byteorder(), byteorder());
    // The totals prove that the loops really ran: 84 bands compared, and 28 mapped ones for the
    // single interleave that maps.
    EXPECT_EQ(compared, 7 * 3 * 2 * 2);
    EXPECT_EQ(mapped, 7 * 2 * 2);
}

TEST(RawImageReader, RefusesAJobThatDoesNotFitItsImage) {
    // There is no open file behind the job, so it has to be refused before anything is read or
    // written.
    int fds[1] = {-1};
    struct Case {
        int32_t first_line, last_line, first_band, last_band, cell_size;
    } cases[] = {
        {0, 1, 1, 1, 1}, {2, 1, 1, 1, 1}, {1, 6, 1, 1, 1}, {1, 1, 1, 2, 1}, {1, 1, 1, 1, 0}};
    for (const Case &c : cases) {
        process_image_info job{};
        job.in_fds = job.out_fds = fds;
        job.lines = kLines;
        job.cells = kCells;
        job.bands = 1;
        job.cell_size = c.cell_size;
        job.in_record_size = job.out_record_size = 1;
        job.first_line = c.first_line;
        job.last_line = c.last_line;
        job.first_cell = 1;
        job.last_cell = kCells;
        job.first_band = c.first_band;
        job.last_band = c.last_band;
        std::string errors =
            kestrum_test::capture_library_errors([&job] { EXPECT_EQ(process_image(&job), 1); });
        EXPECT_EQ(errors, "Error:  process_image() Sanity Check FAILURE\n");
    }
}

TEST(RangeLists, EveryNumberAscendingWithinTheBuffer) {
    // A range may run backwards, and text that is no number is skipped. Duplicates are kept, and
    // when the buffer is too small the lowest numbers win: "8,1-3,2" is 1, 2, 2, 3, 8 in order, of
    // which three fit.
    struct Case {
        const char *text;
        size_t size;
        std::vector<int32_t> numbers;
    } cases[] = {
        {"1-3,7", 10, {1, 2, 3, 7}},
        {"9, 2 - 4 ,1", 10, {1, 2, 3, 4, 9}},
        {"5-3", 10, {3, 4, 5}},
        {"1-1000000000", 4, {1, 2, 3, 4}},
        {"8,1-3,2", 3, {1, 2, 2}},
        {"x,4,", 10, {4}},
        {"", 10, {}},
    };
    for (const Case &c : cases) {
        // Two extra elements hold -7, a value no case produces, so a write past the given size
        // shows up.
        std::vector<int32_t> buffer(c.size + 2, -7);
        const int n = parse_range_list(buffer.data(), c.size, c.text);
        EXPECT_EQ(std::vector<int32_t>(buffer.begin(), buffer.begin() + n), c.numbers) << c.text;
        EXPECT_EQ(buffer[c.size], -7) << c.text; // never past the buffer
    }
}

} // namespace
