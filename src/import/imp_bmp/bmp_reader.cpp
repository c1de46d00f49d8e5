// Windows bitmaps. Every number of the file is stored least significant byte first. The palette
// follows the info header of its stated size; the pixel data start at the whole 32-bit offset;
// a negative height is an image stored top row first.

#include "bmp_reader.h"

#include "import_common.h"

#include "kestrum/import/line_protocol.h"

#include <algorithm>
#include <vector>

namespace kestrum::imp {

namespace {

// Each byte is widened to unsigned 32 bits before the shift, so a top byte of 0x80 or more does
// not run into a sign bit. The bytes 36 00 00 00 give 54.
uint32_t u32(const unsigned char *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t u16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Returns false in every case, so that a failed check can report and leave in one statement.
bool corrupt(const BmpInfo &info) {
    ix_error_text("ERROR: File may be corrupt - a %d x %d image of %d bits does not fit the "
                  "file.\n",
                  info.width, info.height, info.bits);
    return false;
}

// Rounds a partly used last byte up: 10 pixels of 1 bit take 2 bytes, and 10 of 24 bits take 30.
// The row padding is not included, so callers add it.
int64_t row_bytes(const BmpInfo &info) {
    return (int64_t{info.width} * info.bits + 7) / 8;
}

// Decodes one row at a time into rgb_, which holds a full row of red, then green, then blue, and
// hands it to the sink. The buffer is not cleared between rows, and rle relies on that. The info
// and the sink are held by reference and must outlive the object, and the stream is not closed
// here.
class Rows {
  public:
    Rows(FILE *in, const BmpInfo &info, const BmpRowSink &sink)
        : in_(in), info_(info), sink_(sink), rgb_(static_cast<size_t>(info.width) * 3) {}

    bool plain();
    bool rle();

  private:
    // Palette entries are stored blue, green, red, hence the reversed order. An index beyond the
    // palette takes the colour of entry 0. x is not checked, so callers keep it below the width:
    // at width 4, x = 1 fills elements 1, 5 and 9.
    void put(int32_t x, int index) {
        const unsigned char *p =
            index < info_.palette_entries ? info_.palette[index] : info_.palette[0];
        const size_t w = static_cast<size_t>(info_.width);
        rgb_[static_cast<size_t>(x)] = p[2];
        rgb_[w + static_cast<size_t>(x)] = p[1];
        rgb_[2 * w + static_cast<size_t>(x)] = p[0];
    }
    int byte() { return std::fgetc(in_); }
    // Rows of a bottom-up image are decoded last row first, so in an image 100 rows high the first
    // decoded row goes to the sink as row 99.
    bool deliver(int32_t decoded) {
        return sink_(info_.top_down ? decoded : info_.height - 1 - decoded, rgb_.data());
    }

    FILE *in_;
    const BmpInfo &info_;
    const BmpRowSink &sink_;
    std::vector<unsigned char> rgb_;
};

// Seeks to each row, so the sink gets the rows from top to bottom for either storage order, unlike
// rle, which delivers them as they are decoded.
bool Rows::plain() {
    // Stored rows are padded to a multiple of 4 bytes: 10 pixels of 24 bits use 30 bytes and take
    // up 32.
    const int64_t stored = (row_bytes(info_) + 3) / 4 * 4;
    std::vector<unsigned char> row(static_cast<size_t>(stored));
    const size_t w = static_cast<size_t>(info_.width);
    for (int32_t i = 0; i < info_.height; ++i) {
        const int64_t file_row = info_.top_down ? i : info_.height - 1 - i;
        if (fseeko(in_, info_.data_offset + file_row * stored, SEEK_SET) != 0 ||
            std::fread(row.data(), 1, row.size(), in_) != row.size())
            return false;
        switch (info_.bits) {
        case 24:
            for (size_t x = 0; x < w; ++x) {
                rgb_[x] = row[3 * x + 2];
                rgb_[w + x] = row[3 * x + 1];
                rgb_[2 * w + x] = row[3 * x];
            }
            break;
        case 8:
            for (int32_t x = 0; x < info_.width; ++x)
                put(x, row[static_cast<size_t>(x)]);
            break;
        case 4:
            for (int32_t x = 0; x < info_.width; ++x) {
                unsigned char b = row[static_cast<size_t>(x / 2)];
                // The left pixel of each pair is in the high four bits.
                put(x, x % 2 ? b & 0x0F : b >> 4);
            }
            break;
        default:
            // The leftmost pixel is the highest bit: pixel 10 is in byte 1 and is shifted down by
            // 5.
            for (int32_t x = 0; x < info_.width; ++x)
                put(x, row[static_cast<size_t>(x / 8)] >> (7 - x % 8) & 1);
            break;
        }
        if (!sink_(static_cast<int32_t>(i), rgb_.data()))
            return false;
    }
    return true;
}

// Reads the codes in file order and calls the sink once for each row of the height. Pixels that
// the codes leave out keep their value from the row decoded before, or zero in the first row.
bool Rows::rle() {
    if (fseeko(in_, info_.data_offset, SEEK_SET) != 0)
        return false;
    const bool four = info_.compression == 2;
    bool ended = false; // after the end-of-bitmap escape every row keeps the one before
    for (int32_t i = 0; i < info_.height; ++i) {
        int32_t x = 0;
        while (!ended) {
            int count = byte(), value = byte();
            // Testing the second byte is enough, since at the end of the file it is missing
            // whenever the first one is.
            if (value == EOF)
                return false;
            // One value is repeated count times. With 4-bit data its two halves alternate: a count
            // of 5 with 0x12 gives 1, 2, 1, 2, 1.
            if (count > 0) {
                // A run that would pass the end of the row ends the row's decoding.
                const bool past = int64_t{x} + count > info_.width;
                for (int k = 0; k < count && x < info_.width; ++k, ++x)
                    put(x, four ? (k % 2 ? value & 0x0F : value >> 4) : value);
                if (past)
                    break;
                continue;
            }
            // A count of zero makes the second byte an escape, and 0 ends the row. A row filled
            // exactly to the width does not end by itself: the loop goes on until an escape or a
            // run past the edge.
            if (value == 0)
                break;
            if (value == 1) {
                ended = true;
                break;
            }
            if (value == 2) {
                ix_error_text("\nCannot Decode DELTA-encoded data.");
                return false;
            }
            // An absolute run of `value` pixels, padded to a whole number of 16-bit words.
            const int bytes = four ? (value + 1) / 2 : value;
            bool past = false;
            // A 4-bit run of 5 pixels takes 3 bytes. The unused sixth half is dropped by the test
            // against value, and one padding byte follows because 3 is odd.
            for (int k = 0; k < bytes; ++k) {
                int b = byte();
                if (b == EOF)
                    return false;
                for (int n = 0; n < (four ? 2 : 1); ++n) {
                    const int pixel = k * (four ? 2 : 1) + n;
                    if (pixel >= value)
                        break;
                    // Pixels past the edge are not stored, but their bytes are still read so that
                    // the next code is found at the right place.
                    if (x >= info_.width) {
                        past = true;
                        continue;
                    }
                    put(x++, four ? (n ? b & 0x0F : b >> 4) : b);
                }
            }
            if (bytes % 2 && byte() == EOF)
                return false;
            // An overlong run ends the row but not the image: the row is still delivered with the
            // pixels that fitted.
            if (past) {
                if (four)
                    ix_error_text("Error decoding scanline.\n");
                break;
            }
        }
        if (!deliver(i))
            return false;
    }
    return true;
}

} // namespace

// Fills info and checks it against the file size, so that decode_bmp can size its buffers from it.
// Each false return comes after a message. The stream is left wherever the last read ended, which
// does no harm because both decoders seek first.
bool read_bmp_header(FILE *in, int64_t size, BmpInfo *info) {
    unsigned char h[54] = {};
    if (std::fread(h, 1, 14, in) != 14) {
        ix_error_text("ERROR: Not a Windows BMP format file. File id (%d)\n", 0);
        return false;
    }
    // The letters "BM" are the bytes 0x42 and 0x4D, which read as 19778.
    info->type = u16(h);
    if (info->type != 19778) {
        ix_error_text("ERROR: Not a Windows BMP format file. File id (%d)\n", info->type);
        return false;
    }
    if (std::fread(h + 14, 1, 40, in) != 40) {
        // Set because corrupt prints the depth, which has not been read yet.
        info->bits = 0;
        return corrupt(*info);
    }
    info->data_offset = u32(h + 10);
    info->info_size = u32(h + 14);
    info->width = static_cast<int32_t>(u32(h + 18));
    const int32_t height = static_cast<int32_t>(u32(h + 22));
    info->top_down = height < 0;
    // The smallest 32-bit value cannot be negated, so it becomes 0 and is refused by the height
    // check below. A stored height of -480 gives 480 rows with top_down set.
    info->height = height == INT32_MIN ? 0 : (height < 0 ? -height : height);
    info->bits = u16(h + 28);
    info->compression = static_cast<int32_t>(u32(h + 30));
    const uint32_t used = u32(h + 46);
    switch (info->compression) {
    case 0:
        ix_error_text("Found RGB image with no compression.\n");
        break;
    case 1:
        ix_error_text("Found image with RLE8 compression.\n");
        break;
    case 2:
        ix_error_text("Found image with RLE4 compression.\n");
        break;
    default:
        ix_error_text("Found BMP image with unknown compression method. Exiting.\n");
        return false;
    }
    if (info->bits == 32) {
        ix_error_text("ERROR: 32 bit bmp not supported.\n");
        return false;
    }
    if (info->bits != 1 && info->bits != 4 && info->bits != 8 && info->bits != 24) {
        ix_error_text("ERROR: File may be corrupt - image not 1,4,8 or 24 bit.\n");
        ix_error_text("Note - this import does not support 32 bit .bmp files.\n");
        ix_error_text("Depth is %d.\n", info->bits);
        return false;
    }
    // Run-length data of the other depth, an info header shorter than its fields, or an image
    // that the file cannot hold, cannot be read.
    if ((info->compression == 1 && info->bits != 8) || (info->compression == 2 && info->bits != 4))
        return corrupt(*info);
    if (info->info_size < 40 || info->width < 1 || info->height < 1 ||
        !cells_fit(info->height, info->width, 3) || info->data_offset >= size)
        return corrupt(*info);
    const int64_t data = size - info->data_offset;
    const int64_t stored = (row_bytes(*info) + 3) / 4 * 4;
    // Uncompressed data must hold every padded row: 100 rows of 32 bytes need 3200. The length of
    // run-length data cannot be known beforehand, so just one two-byte code is required, and rle
    // finds a shortage itself.
    if (info->compression == 0 ? stored * info->height > data : data < 2)
        return corrupt(*info);
    if (info->bits <= 8) {
        // A count of 0 stands for the full palette of the depth, and a larger count than that is
        // cut, which limits the read to 256 entries of 4 bytes. An 8-bit file that states 16
        // colours reads 64 bytes, from offset 54 when the info header has 40 bytes.
        const int64_t most = int64_t{1} << info->bits;
        const int64_t entries = used == 0 ? most : std::min<int64_t>(used, most);
        const int64_t at = 14 + info->info_size;
        if (at + 4 * entries > size || fseeko(in, at, SEEK_SET) != 0 ||
            std::fread(info->palette, 4, static_cast<size_t>(entries), in) !=
                static_cast<size_t>(entries))
            return corrupt(*info);
        info->palette_entries = static_cast<int32_t>(entries);
    }
    return true;
}

// info must come from a successful read_bmp_header, because the decoders do not check the
// dimensions again. False means that the data ended early, could not be decoded, or that the sink
// refused a row, which may be after earlier rows were delivered.
bool decode_bmp(FILE *in, const BmpInfo &info, const BmpRowSink &sink) {
    Rows rows(in, info, sink);
    return info.compression == 0 ? rows.plain() : rows.rle();
}

} // namespace kestrum::imp
