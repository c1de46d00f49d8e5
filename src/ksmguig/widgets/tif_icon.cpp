// The TIFF reader of icon images.
#include "tif_icon.h"

#include <tiffio.h>

#include <memory>

namespace ksmguig {
namespace {

// An icon is small; a header that claims more pixels than this is not read.
constexpr std::uint64_t kMaxPixels = 1u << 24;

struct TiffCloser {
    void operator()(TIFF *t) const {
        TIFFFlushData(t);
        TIFFClose(t);
    }
};

std::uint32_t rgb(unsigned r, unsigned g, unsigned b) {
    return (r << 16) | (g << 8) | b;
}

// Depths other than 8 bits: libtiff unpacks them (palettes, 1-bit and 16-bit samples included).
bool read_rgba(TIFF *tif, TifIconPixels &out, std::FILE *report) {
    char message[1024] = "";
    if (!TIFFRGBAImageOK(tif, message)) {
        std::fprintf(report, "g_icon_image: %s\n", message);
        return false;
    }
    std::vector<std::uint32_t> raster(out.pixels.size());
    if (!TIFFReadRGBAImageOriented(tif, std::uint32_t(out.width), std::uint32_t(out.height),
                                   raster.data(), ORIENTATION_TOPLEFT, 0)) {
        std::fprintf(report, "bad data read on line %d\n", 0);
        return false;
    }
    for (std::size_t k = 0; k < raster.size(); ++k)
        out.pixels[k] = rgb(TIFFGetR(raster[k]), TIFFGetG(raster[k]), TIFFGetB(raster[k]));
    return true;
}

} // namespace

bool tif_icon_read(const char *path, TifIconPixels &out, std::FILE *report) {
    // Icons are small: reading them costs less than mapping them ("m").
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path, "rum"));
    if (!tif)
        return false;
    TIFF *t = tif.get();
    std::uint16_t bps = 0, spp = 0, photometric = 0;
    if (!TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bps)) {
        std::fprintf(report, "g_icon_image: error getting bits per sample\n");
        TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
    }
    if (!TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &spp)) {
        std::fprintf(report, "g_icon_image: error getting samples per pixel\n");
        TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    }
    if (spp != 1 && spp != 3 && spp != 4)
        std::fprintf(report, "can only handle 1-channel gray scale or 1- or 3-channel color\n");
    bool have_photometric = TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
    if (!have_photometric)
        std::fprintf(report, "error getting photometric");
    std::uint32_t width = 0, height = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0 || std::uint64_t(width) * height > kMaxPixels) {
        std::fprintf(report, "g_icon_image: an icon of %u x %u pixels is not read\n",
                     unsigned(width), unsigned(height));
        return false;
    }

    // The kind of pixel and its reports, as the reader has always made them.
    bool palette = false;
    const std::uint16_t *map[3] = {nullptr, nullptr, nullptr};
    if (!(bps == 1 && spp == 1) && have_photometric) {
        switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_RGB:
            break;
        case PHOTOMETRIC_PALETTE:
            palette = true;
            if (!TIFFGetField(t, TIFFTAG_COLORMAP, &map[0], &map[1], &map[2])) {
                std::fprintf(report, "error getting colormaps\n");
                map[0] = map[1] = map[2] = nullptr;
            }
            if (bps < 32 && (1u << bps) > 1024)
                std::fprintf(report, "too many colors");
            break;
        case PHOTOMETRIC_MASK:
            std::fprintf(report, "don't know how to handle PHOTOMETRIC_MASK\n");
            std::fprintf(report, "unknown photometric: %d\n", int(photometric));
            break;
        default:
            std::fprintf(report, "unknown photometric: %d\n", int(photometric));
            break;
        }
    }
    if (!palette && bps > 8)
        std::fprintf(report, "bits/sample is too large\n");

    out.width = int(width);
    out.height = int(height);
    out.pixels.assign(std::size_t(width) * height, 0);
    tmsize_t line_size = TIFFScanlineSize(t);
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    // One byte per sample, interleaved, whole lines in the buffer: the scan-line reader.
    // Anything else is unpacked by libtiff.
    if (bps != 8 || spp == 0 || planar != PLANARCONFIG_CONTIG || line_size <= 0 ||
        std::uint64_t(width) * spp > std::uint64_t(line_size) || TIFFIsTiled(t))
        return read_rgba(t, out, report);

    // A row that does not read is converted from what the buffer holds, as the rows before it.
    std::unique_ptr<unsigned char[]> line(new (std::nothrow) unsigned char[line_size]());
    if (!line) {
        std::fprintf(report, "can't allocate memory for scanline buffer\n");
        return false;
    }
    // 8 bits index a map of 256 entries; without a map the pixels stay black.
    std::uint32_t colours[256] = {};
    if (palette && map[0])
        for (unsigned k = 0; k < 256; ++k)
            colours[k] = rgb(map[0][k] * 255u / 65535u, map[1][k] * 255u / 65535u,
                             map[2][k] * 255u / 65535u);
    for (std::uint32_t row = 0; row < height; ++row) {
        if (TIFFReadScanline(t, line.get(), row, 0) < 0)
            std::fprintf(report, "bad data read on line %d\n", int(row));
        const unsigned char *s = line.get();
        std::uint32_t *d = out.pixels.data() + std::size_t(row) * width;
        if (spp == 3) { // the common case, with a stride the compiler knows
            for (std::uint32_t x = 0; x < width; ++x, s += 3)
                d[x] = rgb(s[0], s[1], s[2]);
        } else if (spp > 3) {
            for (std::uint32_t x = 0; x < width; ++x, s += spp)
                d[x] = rgb(s[0], s[1], s[2]);
        } else if (palette) {
            for (std::uint32_t x = 0; x < width; ++x, s += spp)
                d[x] = colours[*s];
        } else {
            for (std::uint32_t x = 0; x < width; ++x, s += spp)
                d[x] = rgb(*s, *s, *s);
        }
    }
    return true;
}

} // namespace ksmguig
