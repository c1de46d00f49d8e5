// The KWV compressor of the compression libraries, judged by OpenJPEG's own decoder: lossless
// round trips of pulled lines (rounded and clamped to bytes), tiles at the image's edges, the
// codes of a file never opened and of a read callback that stops, and an output that cannot be
// created.

#include "wavelet/wvl_compress.h"

#include "test_support.h"

#include <openjpeg.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Decoded {
    bool ok = false;
    uint32_t width = 0, height = 0;
    OPJ_COLOR_SPACE space = OPJ_CLRSPC_UNKNOWN;
    std::vector<std::vector<int>> bands;
};

void quiet(const char *, void *) {}

Decoded decode(const std::string &path) {
    Decoded d;
    opj_stream_t *s = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
    opj_codec_t *c = opj_create_decompress(OPJ_CODEC_JP2);
    opj_set_error_handler(c, quiet, nullptr);
    opj_set_warning_handler(c, quiet, nullptr);
    opj_dparameters_t p;
    opj_set_default_decoder_parameters(&p);
    opj_image_t *img = nullptr;
    if (s && opj_setup_decoder(c, &p) && opj_read_header(s, c, &img) && opj_decode(c, s, img) &&
        opj_end_decompress(c, s)) {
        d.ok = true;
        d.width = img->x1 - img->x0;
        d.height = img->y1 - img->y0;
        d.space = img->color_space;
        for (uint32_t b = 0; b < img->numcomps; ++b)
            d.bands.emplace_back(img->comps[b].data, img->comps[b].data + d.width * d.height);
    }
    if (img)
        opj_image_destroy(img);
    opj_destroy_codec(c);
    if (s)
        opj_stream_destroy(s);
    return d;
}

// A client whose read callback gives value(x, y, band) and may stop at a line.
struct Source {
    std::function<float(uint32_t, uint32_t, uint32_t)> value;
    uint32_t width = 0, bands = 0, next = 0;
    int stop_at = -1;
    std::vector<uint32_t> lines_asked;

    static bool read(WVLKwvCompressClient *c, uint32_t line, float **out) {
        auto *s = static_cast<Source *>(c->pClientData);
        if (static_cast<int>(s->next) == s->stop_at)
            return false;
        s->lines_asked.push_back(line);
        for (uint32_t b = 0; b < s->bands; ++b)
            for (uint32_t x = 0; x < s->width; ++x)
                out[b][x] = s->value(x, s->next, b);
        ++s->next;
        return true;
    }
};

struct Compression {
    int open = -1, write = -1, close = -1;
};

Compression compress(const std::string &path, uint32_t w, uint32_t h, uint32_t bands, int format,
                     int ratio, Source &src) {
    src.width = w;
    src.bands = bands;
    WVLKwvCompressClient client{};
    client.nBlockSizeX = 64;
    client.nBlockSizeY = 64;
    client.pReadCallback = Source::read;
    client.pClientData = &src;
    CWVLFile file;
    WVLFileViewFileInfoEx info{};
    info.nSizeX = w;
    info.nSizeY = h;
    info.nBands = static_cast<uint16_t>(bands);
    info.nCompressionRate = static_cast<uint16_t>(ratio);
    info.eCellSizeUnits = CELL_UNITS_METERS;
    info.fCellIncrementX = 25;
    info.fCellIncrementY = -25;
    info.szDatum = "WGS84";
    info.szProjection = "A_PROJECTION_NAME_LONGER_THAN_SIXTEEN";
    info.eColorSpace = format;
    info.eCellType = WVL_CELL_IEEE4;
    Compression r;
    EXPECT_EQ(file.SetFileInfo(info).GetErrorNum(), 0);
    file.SetCompressClient(&client);
    r.open = file.Open(path.c_str(), false, true).GetErrorNum();
    if (r.open != 0)
        return r;
    r.write = file.Write().GetErrorNum();
    r.close = file.Close(true).GetErrorNum();
    return r;
}

TEST(WaveletCompress, LosslessRoundTripsOfRoundedAndClampedLines) {
    kestrum_test::TempDir dir;
    struct Case {
        uint32_t w, h, bands;
        int format;
        OPJ_COLOR_SPACE space;
    } cases[] = {
        {1, 1, 1, WVL_COMPRESS_GREYSCALE, OPJ_CLRSPC_GRAY},
        {130, 65, 1, WVL_COMPRESS_GREYSCALE, OPJ_CLRSPC_GRAY}, // partial tiles right and below
        {64, 128, 3, WVL_COMPRESS_RGB, OPJ_CLRSPC_SRGB},
        {70, 3, 4, WVL_COMPRESS_MULTIBAND, OPJ_CLRSPC_UNKNOWN}, // no colour space
    };
    auto value = [](uint32_t x, uint32_t y, uint32_t b) {
        const int v = static_cast<int>((x * 7 + y * 13 + b * 50) % 300) - 20; // beyond 0..255
        return static_cast<float>(v) + (x % 2 ? 0.4f : 0.6f);
    };
    for (const Case &c : cases) {
        const std::string path = dir.file("t.kwv");
        Source src;
        src.value = value;
        const Compression r = compress(path, c.w, c.h, c.bands, c.format, 0, src);
        ASSERT_EQ(r.open, 0) << c.w;
        EXPECT_EQ(r.write, 0);
        EXPECT_EQ(r.close, 0);
        ASSERT_EQ(src.lines_asked.size(), c.h);
        for (uint32_t l = 0; l < c.h; ++l)
            EXPECT_EQ(src.lines_asked[l], l);
        const Decoded d = decode(path);
        ASSERT_TRUE(d.ok) << c.w << "x" << c.h;
        EXPECT_EQ(d.width, c.w);
        EXPECT_EQ(d.height, c.h);
        EXPECT_EQ(d.space, c.space);
        ASSERT_EQ(d.bands.size(), c.bands);
        int wrong = 0;
        for (uint32_t b = 0; b < c.bands; ++b)
            for (uint32_t y = 0; y < c.h; ++y)
                for (uint32_t x = 0; x < c.w; ++x) {
                    const long expect =
                        std::lround(std::fmin(255.f, std::fmax(0.f, value(x, y, b))));
                    wrong += d.bands[b][y * c.w + x] != expect;
                }
        EXPECT_EQ(wrong, 0) << c.w << "x" << c.h << "x" << c.bands;
    }
}

TEST(WaveletCompress, TargetRatioSetsTheFileSize) {
    kestrum_test::TempDir dir;
    auto value = [](uint32_t x, uint32_t y, uint32_t) {
        return 128 + 100 * std::sin(x / 9.0f) * std::cos(y / 13.0f) + ((x * 31 + y * 17) % 7);
    };
    for (int ratio : {5, 20}) {
        Source src;
        src.value = value;
        const std::string path = dir.file("r.kwv");
        const Compression r = compress(path, 256, 256, 1, WVL_COMPRESS_GREYSCALE, ratio, src);
        ASSERT_EQ(r.write, 0);
        const double size = static_cast<double>(WVLFileSizeBytes(path.c_str()));
        EXPECT_NEAR(size, 65536.0 / ratio, 0.25 * 65536.0 / ratio) << ratio;
    }
}

TEST(WaveletCompress, TheBytesDoNotDependOnTheEncodersThreads) {
    // Lossless and lossy (the rate allocation's truncation is where threads could change the
    // order of work), one thread against four and against the default of one a processor.
    kestrum_test::TempDir dir;
    auto value = [](uint32_t x, uint32_t y, uint32_t b) {
        return static_cast<float>((x * 7 + y * 13 + b * 50 + ((x * y) >> 3)) % 256);
    };
    // Tiles cut short at the right and at the bottom, and none: with threads to spare the tiles
    // of the second are coded apart, each by a codec of its own, at the rate too.
    // Two bands 130 cells wide: the tiles at the right edge, two cells wide, get the least
    // budget there is; at rate 1 the codec takes no budget at all.
    struct Case {
        uint32_t width, height, bands;
        int format, ratio;
    };
    const Case cases[] = {
        {300, 200, 3, WVL_COMPRESS_RGB, 0},       {300, 200, 3, WVL_COMPRESS_RGB, 10},
        {320, 256, 3, WVL_COMPRESS_RGB, 0},       {320, 256, 3, WVL_COMPRESS_RGB, 10},
        {130, 90, 2, WVL_COMPRESS_MULTIBAND, 20}, {64, 128, 2, WVL_COMPRESS_MULTIBAND, 1}};
    for (const auto [width, height, bands, format, ratio] : cases) {
        std::string first;
        for (int threads : {1, 4, 0}) {
            WVLkwvSetConfig(WVL_CONFIG_ENCODER_THREADS, threads);
            Source src;
            src.value = value;
            const std::string path = dir.file("t" + std::to_string(threads) + ".kwv");
            const Compression r = compress(path, width, height, bands, format, ratio, src);
            ASSERT_EQ(r.write, 0);
            ASSERT_EQ(r.close, 0);
            const std::string bytes = kestrum_test::read_file(path);
            if (first.empty())
                first = bytes;
            else
                EXPECT_TRUE(bytes == first)
                    << width << " x " << height << ", " << threads << " threads, ratio " << ratio;
        }
    }
    WVLkwvSetConfig(WVL_CONFIG_ENCODER_THREADS, 0);
}

// A pulled file whose lines are value(x, y, band), in 16-bit cells.
class PulledFile : public CWVLFile {
  public:
    std::function<int(uint32_t, uint32_t, uint32_t)> value;
    uint32_t width = 0, bands = 0;
    CWVLError WriteReadLine(uint32_t line, void **buffers) override {
        for (uint32_t b = 0; b < bands; ++b)
            for (uint32_t x = 0; x < width; ++x)
                static_cast<int16_t *>(buffers[b])[x] = static_cast<int16_t>(value(x, line, b));
        return CWVLError(WVL_SUCCESS);
    }
};

// Pulled files are coded in strips of 256 lines: with threads to spare each strip by a codec of
// its own, its tile-part set behind the whole image's header. Their bytes are those of one
// codec coding the strips in turn (one thread), lossless and at rates, with a shorter last
// strip, a signed band of 12 bits and an opacity band.
TEST(WaveletCompress, PulledStripsCodedApartAreTheBytesOfOneCodec) {
    kestrum_test::TempDir dir;
    struct Case {
        const char *name;
        uint32_t width, height;
        int format, ratio;
        std::vector<WVLFileBandInfo> bands;
    };
    const std::vector<Case> cases = {
        {"rgb at 10",
         300,
         700,
         WVL_COMPRESS_RGB,
         10,
         {{8, false, nullptr}, {8, false, nullptr}, {8, false, nullptr}}},
        {"rgb lossless",
         300,
         600,
         WVL_COMPRESS_RGB,
         1,
         {{8, false, nullptr}, {8, false, nullptr}, {8, false, nullptr}}},
        {"grey and opacity at 25",
         300,
         700,
         WVL_COMPRESS_GREYSCALE,
         25,
         {{8, false, nullptr}, {1, false, nullptr}}},
        {"signed 12 bits at 4",
         160,
         520,
         WVL_COMPRESS_MULTIBAND,
         4,
         {{12, true, nullptr}, {12, true, nullptr}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string first;
        for (int threads : {1, 4}) {
            WVLkwvSetConfig(WVL_CONFIG_ENCODER_THREADS, threads);
            PulledFile file;
            file.width = c.width;
            file.bands = static_cast<uint32_t>(c.bands.size());
            const bool opacity = c.bands.back().nBits == 1;
            file.value = [&c, opacity](uint32_t x, uint32_t y, uint32_t b) {
                if (opacity && b + 1 == c.bands.size())
                    return (x + y) % 7 != 0 ? 1 : 0;
                const int v = static_cast<int>((x * 7 + y * 13 + b * 50 + ((x * y) >> 3)) % 256);
                return c.bands[b].bSigned ? (v - 128) * 8 : v;
            };
            std::vector<WVLFileBandInfo> bands = c.bands;
            WVLFileViewFileInfoEx info{};
            info.nSizeX = c.width;
            info.nSizeY = c.height;
            info.nBands = static_cast<uint16_t>(bands.size());
            info.nCompressionRate = static_cast<uint16_t>(c.ratio);
            info.eCellSizeUnits = CELL_UNITS_METERS;
            info.fCellIncrementX = 25;
            info.fCellIncrementY = -25;
            info.szDatum = "RAW";
            info.szProjection = "RAW";
            info.eColorSpace = c.format;
            info.eCellType = WVL_CELL_INT16;
            info.pBands = bands.data();
            ASSERT_EQ(file.SetFileInfo(info).GetErrorNum(), 0);
            const std::string path = dir.file("p" + std::to_string(threads) + ".jp2");
            ASSERT_EQ(file.Open(path.c_str(), false, true).GetErrorNum(), 0);
            ASSERT_EQ(file.Write().GetErrorNum(), 0);
            ASSERT_EQ(file.Close(true).GetErrorNum(), 0);
            const std::string bytes = kestrum_test::read_file(path);
            if (first.empty()) {
                first = bytes;
                const Decoded d = decode(path);
                ASSERT_TRUE(d.ok);
                EXPECT_EQ(d.height, c.height);
                EXPECT_EQ(d.bands.size(), c.bands.size());
            } else {
                EXPECT_TRUE(bytes == first) << threads << " threads";
            }
        }
    }
    WVLkwvSetConfig(WVL_CONFIG_ENCODER_THREADS, 0);
}

TEST(WaveletCompress, FailuresAndTheirCodes) {
    kestrum_test::TempDir dir;
    // Never opened.
    CWVLFile never;
    EXPECT_EQ(never.Write().GetErrorNum(), WVL_ERR_NOT_OPEN);
    EXPECT_EQ(never.Close(true).GetErrorNum(), WVL_ERR_NOT_OPEN);
    // A read callback that stops: 53, and the file is abandoned without a close.
    Source stops;
    stops.value = [](uint32_t, uint32_t, uint32_t) { return 1.0f; };
    stops.stop_at = 70;
    const Compression r = compress(dir.file("s.kwv"), 80, 100, 1, WVL_COMPRESS_GREYSCALE, 0, stops);
    EXPECT_EQ(r.write, WVL_ERR_READ_STOPPED);
    EXPECT_EQ(r.close, WVL_ERR_NOT_OPEN);
    EXPECT_EQ(stops.lines_asked.size(), 70u);
    // A folder that does not exist: the file cannot be created, and the text says why.
    Source none;
    none.value = [](uint32_t, uint32_t, uint32_t) { return 1.0f; };
    const Compression c =
        compress(dir.file("no/such.kwv"), 8, 8, 1, WVL_COMPRESS_GREYSCALE, 0, none);
    EXPECT_EQ(c.open, WVL_ERR_FILE_CREATE);
    const std::string text = WVLGetErrorText(c.open);
    EXPECT_NE(text.find("no/such.kwv"), std::string::npos) << text;
    EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
    // File information that describes no image, or colours that do not fit the bands.
    CWVLFile bad;
    WVLFileViewFileInfoEx info{};
    info.nSizeX = 5;
    info.nSizeY = 5;
    info.nBands = 2;
    info.eColorSpace = WVL_COMPRESS_RGB;
    EXPECT_EQ(bad.SetFileInfo(info).GetErrorNum(), WVL_ERR_FILE_INFO);
    info.nBands = 0;
    info.eColorSpace = WVL_COMPRESS_MULTIBAND;
    EXPECT_EQ(bad.SetFileInfo(info).GetErrorNum(), WVL_ERR_FILE_INFO);
    EXPECT_EQ(bad.Open(dir.file("b.kwv").c_str(), false, true).GetErrorNum(), WVL_ERR_FILE_INFO);
}

} // namespace
