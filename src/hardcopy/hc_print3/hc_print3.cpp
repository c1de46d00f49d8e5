#include "hc_print3.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kestrum::hc {

namespace {

// Writes the metafile's bytes; the first failed write ends the filter with 1.
class Metafile {
  public:
    explicit Metafile(const Io &io) : io_(io) {}
    bool ok() const { return ok_; }
    void put(const std::string &bytes) {
        if (ok_)
            ok_ = write_out(io_, bytes.data(), bytes.size());
    }
    void put(std::initializer_list<int> bytes) {
        std::string s;
        for (int b : bytes)
            s += static_cast<char>(b);
        put(s);
    }
    void word(uint32_t v) { put({static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v & 0xFF)}); }

    // Cell bytes in partitions of at most 32766 bytes; the first also holds the 20 parameter
    // bytes, which the caller has written after its length word.
    void start_cells(int64_t total) {
        left_ = total;
        if (total <= 32747) {
            word(static_cast<uint32_t>(total + 20));
            room_ = total;
        } else {
            word(0xFFFE);
            room_ = 32746;
        }
    }
    void cells(const uint8_t *data, int64_t n) {
        while (n > 0 && ok_) {
            if (room_ == 0) {
                word(left_ > 32766 ? 0xFFFE : static_cast<uint32_t>(left_));
                room_ = std::min<int64_t>(left_, 32766);
            }
            const int64_t k = std::min(room_, n);
            put(std::string(reinterpret_cast<const char *>(data), static_cast<size_t>(k)));
            data += k;
            n -= k;
            room_ -= k;
            left_ -= k;
        }
    }
    void end() { put({0x00, 0xA0, 0x00, 0x40}); } // END PICTURE, END METAFILE

  private:
    const Io &io_;
    bool ok_ = true;
    int64_t left_ = 0, room_ = 0;
};

} // namespace

int hc_print3_main(int argc, char **argv, const Io &io) {
    Header hd;
    if (!read_header(io, hd)) {
        say(io, "%s: Unable to header info.\n", io.name);
        return kShortHeader;
    }
    // Cells of an odd size round up to even; the extra column and row stay black.
    const int64_t w2 = (static_cast<int64_t>(hd.width) + 1) / 2 * 2;
    const int64_t h2 = (static_cast<int64_t>(hd.height) + 1) / 2 * 2;
    int dpi = 0;
    if (argc == 2 && sscanf(argv[1], "%d", &dpi) != 1)
        dpi = 0;
    if (hd.width < 1 || hd.height < 1 || w2 > 32767 || h2 > 32767) {
        say(io, "%s: Bad width or height info.\n", io.name);
        return kBadSize;
    }
    std::vector<uint8_t> row(static_cast<size_t>(w2) * 3, 0);

    uint8_t scale[4] = {0x3D, 0x82, 0x0C, 0x4A}; // 0.0635 mm: 400 dots per inch
    if (dpi != 0) {
        const float mm = std::fabs(25.4f / static_cast<float>(dpi));
        uint32_t bits;
        memcpy(&bits, &mm, 4);
        for (int i = 0; i < 4; ++i)
            scale[i] = static_cast<uint8_t>(bits >> (24 - 8 * i));
    }
    Metafile m(io);
    m.put({0x00, 0x38, 23});
    m.put("KSM HardCopy CGM Binary");
    m.put({0x10, 0x22, 0x00, 0x01}); // METAFILE VERSION 1
    m.put({0x11, 0x6A, 0x00, 0x02, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x01}); // ELEMENT LIST
    m.put({0x10, 0xE2, 0x00, 0x08});                                     // COLOUR PRECISION 8
    m.put({0x11, 0x9F, 0x00, 0x06, 0x30, 0x3F, 0x00, 0x02, 0x00, 0x10}); // DEFAULTS: VDC INT 16
    m.put({0x00, 0x6F, 0x0E});
    m.put(std::string("RGB Cell Array") + '\0');
    m.put({0x20, 0x26, 0x00, 0x01, scale[0], scale[1], scale[2], scale[3]}); // SCALING MODE metric
    m.put({0x20, 0x82, 0x00, 0x00});             // MARKER SIZE SPECIFICATION MODE absolute
    m.put({0x20, 0xC8, 0x00, 0x00, 0x00, 0x00}); // VDC EXTENT
    m.word(static_cast<uint32_t>(w2));
    m.word(static_cast<uint32_t>(h2));
    m.put({0x00, 0x00});             // NO-OP
    m.put({0x20, 0x42, 0x00, 0x01}); // COLOUR SELECTION MODE direct
    m.put({0x00, 0x80});             // BEGIN PICTURE BODY
    m.put({0x41, 0x3F});             // CELL ARRAY, long form
    m.start_cells(h2 * 3 * w2);
    const uint32_t params[] = {0,
                               static_cast<uint32_t>(h2),
                               static_cast<uint32_t>(w2),
                               0,
                               static_cast<uint32_t>(w2),
                               static_cast<uint32_t>(h2),
                               static_cast<uint32_t>(w2),
                               static_cast<uint32_t>(h2),
                               8,
                               1};
    for (uint32_t p : params)
        m.word(p);
    if (!m.ok())
        return 1;

    LineReader lines(io, hd);
    const int status = lines.each([&](const uint32_t *px, int32_t) {
        pack_rgb(px, hd.width, row.data());
        m.cells(row.data(), static_cast<int64_t>(row.size()));
        return m.ok() ? kOk : 1;
    });
    if (status == kShortLine)
        m.end();
    if (status != kOk)
        return status;
    if (h2 != hd.height) {
        std::fill(row.begin(), row.end(), 0);
        m.cells(row.data(), static_cast<int64_t>(row.size()));
    }
    m.end();
    return m.ok() ? kOk : 1;
}

} // namespace kestrum::hc
