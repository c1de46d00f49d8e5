// The TIFF/GeoTIFF writer: a TIFF made from an output header in one of four colour modes, with
// GeoTIFF georeferencing where the header's coordinate space allows it, written one line at a
// time.

#include "arcinfo_hdr.h"
#include "geotiff_state.h"

#include "raster_translators/translator_common.h"

#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/records/dshdr.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

using arcinfo_hdr::GeoTiffState;
using raster_translators::guarded;

// Shared by the notice of open_write and by ksm_is_called_by_given_module, so both report the same
// text.
constexpr const char *kModuleFailure =
    "INTERNAL ERROR :\tFailed calling GetModuleName() in function "
    "ksm_is_called_by_given_module()\n";
constexpr uint32_t kRowsPerStrip = 20;

// open_write casts the header's feature block to RasterRGBStats, so the structure may not outgrow
// the block.
static_assert(sizeof(RasterRGBStats) <= RASTER_FEATURE_BLOCK_SIZE,
              "the colour statistics fit the feature set's block");

// Builds the image description. One sample gives "Band 1 = Greyscale", whatever the header's band
// names; otherwise the header's bands are listed, as in "Band 1 = red, Band 2 = green". A band
// without a name is listed with an empty one.
std::string description_of(const DatasetHeader *h, int samples) {
    std::string text = "Kestrum GeoTiff raster translator V1.0: ";
    if (samples == 1)
        return text + "Band 1 = Greyscale";
    const RasterInfo &r = h->rasterinfo;
    for (int32_t b = 0; b < r.NrOfBands; ++b) {
        const char *name = r.bandids && r.bandids[b].Value ? r.bandids[b].Value : "";
        char part[256];
        std::snprintf(part, sizeof part, "Band %d = %s, ", int(b + 1), name);
        text += part;
    }
    // Drops the separator left by the last band. With no bands the text ends in ": ", which does
    // not match and stays.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, ", ") == 0)
        text.resize(text.size() - 2);
    return text;
}

// Falls back to no compression for any other code, and for a codec the linked libtiff was built
// without, so an unusable request does not fail the open.
uint16_t compression_of(int32_t code) {
    if ((code == COMPRESSION_LZW || code == COMPRESSION_JPEG || code == COMPRESSION_PACKBITS) &&
        TIFFIsCODECConfigured(static_cast<uint16_t>(code)))
        return static_cast<uint16_t>(code);
    return COMPRESSION_NONE;
}

// The state belongs to the local unique_ptr until the last step, so every early return destroys it
// and leaves the handle's translator_data unset. The colour mode is settled before the tags,
// because photometric, bits and samples depend on it.
int open_write(RasterHandle *h, DatasetHeader *header) {
    const char *name = header->Name ? header->Name : "";
    auto s = std::make_unique<GeoTiffState>();
    if (!arcinfo_hdr::open_tiff(s.get(), name, "w"))
        return kss_error::cannot_write_file(name);
    const raster_feature_set &features = header->rasterinfo.feature_set;
    s->byte_order = header->ByteOrder;
    s->colour_mode = features.words[4];
    s->bands = h->nr_bands > 0 ? h->nr_bands : 1;
    s->cell_size = celltypesize(header->rasterinfo.CellType);
    if (s->cell_size <= 0)
        s->cell_size = 1;
    std::string notice;
    // The result is only kept here. It is returned after the tags and the line buffer are done, so
    // another error on the way takes precedence over it.
    const int georeferencing = arcinfo_hdr::write_keys(
        s.get(), header, h->write_options.no_geotiff_georeferencing == 0, &notice);
    raster_translators::notify(notice, kModuleFailure);
    TIFF *t = s->tif;
    TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(features.words[1]));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(features.words[2]));
    uint16_t photometric = PHOTOMETRIC_MINISBLACK, bits = uint16_t(8 * s->cell_size), samples = 1;
    switch (s->colour_mode) {
    case 1:
    case 3:
        // An RGB image needs three colour samples: fewer layers are grey with extra samples.
        photometric = s->bands < 3 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
        samples = uint16_t(s->bands);
        break;
    case 2:
        photometric = PHOTOMETRIC_PALETTE;
        bits = 8;
        samples = 1;
        // write_line reads three byte buffers and looks their colours up in the statistics, so
        // this mode cannot work without all three conditions.
        if (s->bands < 3 || features.block == nullptr || s->cell_size != 1)
            return kss_error::raster_error("GeoTIFF translator needs three bands and their colour "
                                           "statistics for a 256 colour image");
        break;
    case 4:
        photometric = PHOTOMETRIC_MINISBLACK;
        samples = 1;
        break;
    default:
        return kss_error::raster_error("GeoTIFF translator does not understand this color mode");
    }
    if (s->colour_mode == 2) {
        // A borrowed pointer into the header's feature block: write_line reads its cube for each
        // line, so the block must stay alive and in place until the last line is written.
        s->stats = static_cast<RasterRGBStats *>(features.block);
        uint16_t colours[3][256] = {};
        ksm_raster_geotiff_gen_cmaps(256, header, colours[0], colours[1], colours[2], s->stats);
        for (int c = 0; c < 3; ++c) {
            // TIFF colour maps hold 16-bit values, so 0..255 is stretched to 0..65535: 128 becomes
            // 128 * 65535 / 255 = 32896, and 255 becomes 65535.
            s->palette[c].resize(256);
            for (int i = 0; i < 256; ++i)
                s->palette[c][size_t(i)] = uint16_t(uint32_t(colours[c][i]) * 65535u / 255u);
        }
    }
    const int32_t type = header->rasterinfo.CellType;
    // The range test relies on the signed integer types being consecutive in the enumeration.
    // Types that match neither test get no tag, which TIFF reads as unsigned integer.
    if (type >= CellType_Signed8BitInteger && type <= CellType_Signed32BitInteger)
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_INT);
    else if (type == CellType_IEEE4ByteReal || type == CellType_IEEE8ByteReal)
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(h->nr_cells));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h->nr_lines));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression_of(features.words[8]));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_DOCUMENTNAME, "Kestrum 7.1");
    TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, description_of(header, samples).c_str());
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_SOFTWARE, "Kestrum 7.1");
    // Four bands in RGB leave 4 - 3 = 1 extra sample; two bands, being grey, leave 2 - 1 = 1.
    // SAMPLESPERPIXEL must be set before the tag, since libtiff checks the count against it.
    const int colour_samples = photometric == PHOTOMETRIC_RGB ? 3 : 1;
    if (samples > colour_samples) {
        // Samples beyond the colour channels are of unspecified meaning.
        std::vector<uint16_t> extra(size_t(samples - colour_samples), EXTRASAMPLE_UNSPECIFIED);
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(extra.size()), extra.data());
    }
    // libtiff copies 1 << BITSPERSAMPLE entries from each array, so the bit depth of 8 must be set
    // first and each array must hold 256 entries.
    if (s->colour_mode == 2)
        TIFFSetField(t, TIFFTAG_COLORMAP, s->palette[0].data(), s->palette[1].data(),
                     s->palette[2].data());
    s->photometric = photometric;
    s->samples = samples;
    s->bits = bits;
    // Computed from the width, bits, samples and planar tags, so it must follow them. 100 cells of
    // three 16-bit samples need 600 bytes.
    const tmsize_t line = TIFFScanlineSize(t);
    if (line <= 0)
        return kss_error::raster_error("Could not malloc enough memory for tiff strip.");
    try {
        s->scanline.assign(size_t(line), 0);
    } catch (const std::bad_alloc &) {
        return kss_error::raster_error("Could not malloc enough memory for tiff strip.");
    }
    if (georeferencing != 0)
        return georeferencing;
    // From here the handle owns the state; write_line finds it there.
    h->translator_data = s.release();
    return 0;
}

// Writes the next line from the top; rows cannot be chosen or repeated, and a call after nr_lines
// rows fails. Each buffer holds one band's nr_cells cells. Mode 2 reads the first three buffers,
// mode 4 the first, and the other modes one per sample.
int write_line(RasterHandle *h, void **buffers) {
    auto *s = static_cast<GeoTiffState *>(h->translator_data);
    if (s == nullptr || s->tif == nullptr || s->rows_written >= uint32_t(h->nr_lines))
        return kss_error::raster_error("Error writing tiff file");
    unsigned char *out = s->scanline.data();
    const int32_t cells = h->nr_cells;
    const size_t cell = size_t(s->cell_size);
    switch (s->colour_mode) {
    case 2: {
        const auto *r = static_cast<const unsigned char *>(buffers[0]);
        const auto *g = static_cast<const unsigned char *>(buffers[1]);
        const auto *b = static_cast<const unsigned char *>(buffers[2]);
        for (int32_t c = 0; c < cells; ++c) {
            // The cube has 32 steps per channel, so the low three bits are dropped: r = 255, g =
            // 0, b = 8 gives 31 * 1024 + 0 * 32 + 1 = 31745. Entries above 255 are held at 255 to
            // fit the 8-bit index.
            const uint32_t entry =
                s->stats->cube[(r[c] >> 3) * 1024 + (g[c] >> 3) * 32 + (b[c] >> 3)];
            out[c] = entry > 255 ? 255 : static_cast<unsigned char>(entry);
        }
        break;
    }
    case 4:
        std::memcpy(out, buffers[0], size_t(cells) * cell);
        break;
    default:
        // Interleaves the bands by pixel, as PLANARCONFIG_CONTIG requires. With three samples of
        // two bytes, cell 4 of band 1 lands at (4 * 3 + 1) * 2 = 26.
        for (int32_t c = 0; c < cells; ++c)
            for (int32_t b = 0; b < s->samples; ++b)
                std::memcpy(out + (size_t(c) * size_t(s->samples) + size_t(b)) * cell,
                            static_cast<const unsigned char *>(buffers[b]) + size_t(c) * cell,
                            cell);
        break;
    }
    if (TIFFWriteScanline(s->tif, out, s->rows_written, 0) < 0)
        return kss_error::raster_error("Error writing tiff file");
    // Counted only after a successful write, so a failed line does not advance the row.
    ++s->rows_written;
    return 0;
}

} // namespace

extern "C" {

int ksm_raster_open_write_geotiff(RasterHandle *h, DatasetHeader *header) {
    return guarded("ksm_raster_open_write_geotiff", [&] { return open_write(h, header); });
}

int ksm_raster_write_geotiff(RasterHandle *h, void **buffers) {
    return guarded("ksm_raster_write_geotiff", [&] { return write_line(h, buffers); });
}

int ksm_is_called_by_given_module(const char *module) {
    return raster_translators::called_by_module(module, kModuleFailure) ? 1 : 0;
}

} // extern "C"
