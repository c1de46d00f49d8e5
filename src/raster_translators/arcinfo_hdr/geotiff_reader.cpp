// The TIFF/GeoTIFF reader: recognising a TIFF, building a dataset header from its tags and
// GeoTIFF keys, and delivering lines of cells from scanlines, strips or rows of tiles. Every size
// taken from the file is checked before it sizes a buffer or an index.

#include "arcinfo_hdr.h"
#include "geotiff_state.h"

#include "raster_translators/translator_common.h"

#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/numbers.h"

#include <geotiff/geotiff.h>
#include <geotiff/xtiffio.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace arcinfo_hdr {

namespace {

// No buffer of the reader grows beyond this, whatever the file says.
constexpr int64_t kMaxBuffer = int64_t{1} << 30;

void keep_message(GeoTiffState *s, const char *format, va_list ap) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, ap);
    s->last_error = text;
}

int on_error(TIFF *, void *user, const char *, const char *format, va_list ap) {
    keep_message(static_cast<GeoTiffState *>(user), format, ap);
    return 1;
}

int on_warning(TIFF *, void *, const char *, const char *, va_list) {
    return 1;
}

void on_key_error(GTIF *, int, const char *, ...) {}

void error_stream(const char *text) {
    FILE *err = ksm_ReturnStdErr();
    std::fputs(text, err ? err : stderr);
}

void set_text(char **field, const char *value) {
    safe_free(*field);
    *field = strsave(value);
}

// Reads the image tags into the state: false when a vital one is missing or unusable.
bool read_tags(GeoTiffState *s) {
    TIFF *t = s->tif;
    if (!TIFFGetField(t, TIFFTAG_COMPRESSION, &s->compression))
        s->compression = 1;
    if (!TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &s->samples) ||
        !TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &s->width) ||
        !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &s->length) ||
        !TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &s->photometric) ||
        !TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &s->planar))
        return false;
    if (!TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &s->bits))
        s->bits = 8;
    if (!TIFFGetField(t, TIFFTAG_SAMPLEFORMAT, &s->sample_format))
        s->sample_format = 1;
    if (!TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &s->fill_order))
        s->fill_order = 1;
    if (s->samples == 0 || s->width == 0 || s->width > INT32_MAX || s->length > INT32_MAX)
        return false;
    s->tiled = TIFFIsTiled(t) != 0;
    if (s->tiled) {
        if (!TIFFGetField(t, TIFFTAG_TILEWIDTH, &s->tile_width) ||
            !TIFFGetField(t, TIFFTAG_TILELENGTH, &s->tile_length) || s->tile_width == 0 ||
            s->tile_length == 0)
            return false;
        s->tile_size = TIFFTileSize64(t);
        if (s->tile_size <= 0)
            return false;
    } else if (s->compression != 1) {
        uint64_t *offsets = nullptr;
        if (!TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &s->rows_per_strip) ||
            !TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets) || s->rows_per_strip == 0)
            return false;
    } else if (!TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &s->rows_per_strip)) {
        return false;
    }
    if (s->photometric == PHOTOMETRIC_PALETTE)
        s->have_colour_map =
            TIFFGetField(t, TIFFTAG_COLORMAP, &s->red_map, &s->green_map, &s->blue_map) != 0 &&
            s->bits <= 16;
    return true;
}

int32_t cell_type_of(const GeoTiffState &s) {
    if (s.sample_format == 2)
        return s.bits == 16   ? CellType_Signed16BitInteger
               : s.bits == 32 ? CellType_Signed32BitInteger
                              : CellType_Signed8BitInteger;
    if (s.sample_format == 1)
        return s.bits == 16   ? CellType_Unsigned16BitInteger
               : s.bits == 32 ? CellType_Unsigned32BitInteger
                              : CellType_Unsigned8BitInteger;
    return CellType_Unsigned8BitInteger;
}

int32_t band_count(const GeoTiffState &s) {
    if (s.photometric == PHOTOMETRIC_RGB)
        return s.samples == 4 ? 4 : 3;
    if (s.photometric == PHOTOMETRIC_PALETTE)
        return s.have_colour_map ? 3 : 0;
    return s.samples;
}

void name_bands(DatasetHeader *h) {
    RasterInfo &r = h->rasterinfo;
    if (r.NrOfBands <= 0)
        return;
    r.bandids = static_cast<BandId *>(malloc_or_die(sizeof(BandId) * size_t(r.NrOfBands)));
    static const char *const kRgb[3] = {"Red", "Green", "Blue"};
    for (int32_t b = 0; b < r.NrOfBands; ++b) {
        char name[32];
        if (r.NrOfBands == 1)
            std::snprintf(name, sizeof name, "Greyscale");
        else if (r.NrOfBands == 3)
            std::snprintf(name, sizeof name, "%s", kRgb[b]);
        else if (r.NrOfBands == 4)
            std::snprintf(name, sizeof name, "Band %d", int(b + 1));
        else
            std::snprintf(name, sizeof name, "Band #%d", int(b + 1));
        r.bandids[b].Value = strsave(name);
    }
}

// The refusal of an image the reader does not serve, 0 for one it does.
int check_image(const GeoTiffState &s) {
    switch (s.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_PALETTE:
        break;
    case PHOTOMETRIC_MASK:
        return kss_error::raster_error("GeoTIFF translator does not support images containing "
                                       "masks.");
    case PHOTOMETRIC_SEPARATED:
        return kss_error::raster_error("GeoTIFF translator does not support color separated or "
                                       "CMYK format images");
    case PHOTOMETRIC_YCBCR:
        return kss_error::raster_error("GeoTIFF translator does not support CMYK format images");
    default:
        return kss_error::raster_error("GeoTIFF translator does not understand the photometric "
                                       "mode of this image");
    }
    if (s.bits != 1 && s.bits != 4 && s.bits != 8 && s.bits != 16) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "GeoTIFF translator does not support images which are %d bit(s) in depth.",
                      int(s.bits));
        return kss_error::raster_error(text);
    }
    if (s.sample_format == SAMPLEFORMAT_IEEEFP)
        return kss_error::raster_error("GeoTIFF translator does not support floating-point "
                                       "images.");
    if (s.photometric == PHOTOMETRIC_RGB && s.samples < 3)
        return kss_error::raster_error("This file is missing some vital TIFF tags.");
    return 0;
}

GeoTiffState *state_of(RasterHandle *h) {
    return static_cast<GeoTiffState *>(h->translator_data);
}

// The sample `index` of a row of samples of `bits` bits (1, 4, 8 or 16).
uint32_t sample_at(const unsigned char *row, int64_t index, int bits) {
    switch (bits) {
    case 1:
        return (row[index >> 3] >> (7 - (index & 7))) & 1u;
    case 4:
        return (row[index >> 1] >> ((index & 1) ? 0 : 4)) & 0xFu;
    case 16: {
        uint16_t v;
        std::memcpy(&v, row + index * 2, 2);
        return v;
    }
    default:
        return row[index];
    }
}

// Where the rows of a line come from, for each plane that is read.
struct LineSource {
    const unsigned char *rows[4] = {}; // by plane slot; tiled images use tile addressing instead
    bool tiled = false;
};

int planes_of(const GeoTiffState &s) {
    return s.planar == PLANARCONFIG_SEPARATE ? s.samples : 1;
}

int64_t scanline_bytes(const GeoTiffState &s) {
    return TIFFScanlineSize64(s.tif);
}

// Whether the rows, strips and tiles libtiff delivers hold every sample the tags promise.
bool layout_consistent(const GeoTiffState &s) {
    const int64_t per_pixel = s.planar == PLANARCONFIG_SEPARATE ? 1 : s.samples;
    if (s.tiled) {
        const int64_t row = TIFFTileRowSize64(s.tif);
        return row > 0 && int64_t{s.tile_width} * per_pixel * s.bits <= row * 8 &&
               int64_t{s.tile_length} * row <= s.tile_size;
    }
    const int64_t row = TIFFScanlineSize64(s.tif);
    if (row <= 0 || int64_t{s.width} * per_pixel * s.bits > row * 8)
        return false;
    if (s.compression == 1)
        return true;
    const int64_t rows = std::min<int64_t>(s.rows_per_strip, s.length);
    return rows * row <= static_cast<int64_t>(TIFFStripSize64(s.tif));
}

// Sizes the work buffer for the window of cells the handle reads.
int allocate_work(GeoTiffState *s, const RasterHandle *h) {
    const int64_t planes = planes_of(*s);
    int64_t bytes = 0;
    if (s->tiled) {
        const int64_t first = h->first_cell_nr / s->tile_width;
        const int64_t last =
            (int64_t{h->first_cell_nr} + (h->nr_cells > 0 ? h->nr_cells : 1) - 1) / s->tile_width;
        bytes = (last - first + 1) * s->tile_size * planes;
    } else if (s->compression == 1) {
        bytes = scanline_bytes(*s) * planes;
    } else {
        s->strip_bytes = TIFFStripSize64(s->tif);
        bytes = s->strip_bytes * planes;
    }
    if (bytes <= 0 || bytes > kMaxBuffer || bytes / planes > kMaxBuffer)
        return kss_error::raster_error("Could not malloc enough memory for tiff strip.");
    try {
        s->work.assign(size_t(bytes) + 10, 0);
    } catch (const std::bad_alloc &) {
        return kss_error::raster_error("Could not malloc enough memory for tiff strip.");
    }
    return 0;
}

// The plane and sample of a band of the file.
void plane_and_sample(const GeoTiffState &s, int32_t band, int *plane, int *sample) {
    if (s.photometric == PHOTOMETRIC_PALETTE) {
        *plane = 0;
        *sample = 0;
    } else if (s.planar == PLANARCONFIG_SEPARATE) {
        *plane = band;
        *sample = 0;
    } else {
        *plane = 0;
        *sample = band;
    }
}

// Loads what a line of the given planes needs into the work buffer.
int load_stripped(GeoTiffState *s, uint32_t line, const std::vector<int> &planes) {
    const bool palette = s->photometric == PHOTOMETRIC_PALETTE;
    const bool grey = s->photometric <= PHOTOMETRIC_MINISBLACK;
    if (s->compression == 1) {
        const int64_t bytes = scanline_bytes(*s);
        for (int plane : planes) {
            const int slot = s->planar == PLANARCONFIG_SEPARATE ? plane : 0;
            if (TIFFReadScanline(s->tif, s->work.data() + slot * bytes, line,
                                 static_cast<uint16_t>(plane)) < 0) {
                if (palette) {
                    char text[1024];
                    std::snprintf(text, sizeof text, "Error reading tiff scanline %d for file %s",
                                  int(line), s->file.c_str());
                    return kss_error::raster_error(text);
                }
                return kss_error::raster_filetype_unknown();
            }
        }
        return 0;
    }
    if (grey && s->planar == PLANARCONFIG_SEPARATE && s->samples > 1) {
        char text[1024];
        std::snprintf(text, sizeof text,
                      "GeoTIFF translator does not support PLANARCONFIG_SEPARATE for compressed "
                      "PHOTOMETRIC_MINISBLACK file (%s).",
                      s->file.c_str());
        return kss_error::raster_error(text);
    }
    const int64_t strip = line / s->rows_per_strip;
    if (strip == s->cached_strip)
        return 0;
    s->cached_strip = -1;
    const uint32_t strips_per_plane = TIFFNumberOfStrips(s->tif) / planes_of(*s);
    for (int plane : planes) {
        const int slot = s->planar == PLANARCONFIG_SEPARATE ? plane : 0;
        const uint32_t index = static_cast<uint32_t>(strip) + uint32_t(slot) * strips_per_plane;
        if (TIFFReadEncodedStrip(s->tif, index, s->work.data() + slot * s->strip_bytes,
                                 s->strip_bytes) < 0)
            return kss_error::cannot_load_dataset();
    }
    s->cached_strip = strip;
    return 0;
}

int load_tiles(GeoTiffState *s, const RasterHandle *h, uint32_t line,
               const std::vector<int> &planes) {
    if (s->photometric <= PHOTOMETRIC_MINISBLACK && s->planar == PLANARCONFIG_SEPARATE &&
        s->samples > 1)
        return kss_error::read_error("Could not read tiles from TIFF file");
    const int64_t tile_row = line / s->tile_length;
    const uint32_t first = uint32_t(h->first_cell_nr) / s->tile_width;
    const uint32_t last = uint32_t(h->first_cell_nr + h->nr_cells - 1) / s->tile_width;
    if (tile_row == s->cached_tile_row && first == s->cached_tile_first &&
        last == s->cached_tile_last)
        return 0;
    s->cached_tile_row = INT64_MAX;
    const int64_t planes_count = planes_of(*s);
    if ((int64_t(last) - first + 1) * s->tile_size * planes_count > int64_t(s->work.size()))
        return kss_error::read_error("Could not read tiles from TIFF file");
    for (uint32_t column = first; column <= last; ++column)
        for (int plane : planes) {
            const int slot = s->planar == PLANARCONFIG_SEPARATE ? plane : 0;
            unsigned char *to =
                s->work.data() + ((int64_t(column) - first) * planes_count + slot) * s->tile_size;
            const uint32_t tile = TIFFComputeTile(s->tif, column * s->tile_width,
                                                  static_cast<uint32_t>(tile_row) * s->tile_length,
                                                  0, static_cast<uint16_t>(plane));
            if (TIFFReadEncodedTile(s->tif, tile, to, s->tile_size) < 0)
                return kss_error::read_error("Could not read tiles from TIFF file");
        }
    s->cached_tile_row = tile_row;
    s->cached_tile_first = first;
    s->cached_tile_last = last;
    return 0;
}

// The raw sample of a cell of the line just loaded.
struct Sampler {
    const GeoTiffState *s;
    uint32_t line;
    int64_t row_bytes; // a scanline (stripped) or a tile row (tiled)

    uint32_t operator()(int64_t x, int plane, int sample) const {
        const int64_t per_pixel = s->planar == PLANARCONFIG_SEPARATE ? 1 : s->samples;
        const int slot = s->planar == PLANARCONFIG_SEPARATE ? plane : 0;
        const unsigned char *row;
        int64_t pixel = x;
        if (s->tiled) {
            const int64_t column = x / s->tile_width;
            pixel = x % s->tile_width;
            row = s->work.data() +
                  ((column - s->cached_tile_first) * planes_of(*s) + slot) * s->tile_size +
                  int64_t(line % s->tile_length) * row_bytes;
        } else if (s->compression == 1) {
            row = s->work.data() + slot * row_bytes;
        } else {
            row = s->work.data() + slot * s->strip_bytes +
                  int64_t(line - s->cached_strip * s->rows_per_strip) * row_bytes;
        }
        return sample_at(row, pixel * per_pixel + sample, s->bits);
    }
};

int read_lines(GeoTiffState *s, RasterHandle *h, void **buffers, int32_t first_line,
               int32_t count) {
    if (h->band_mode != 1) {
        char text[1024];
        std::snprintf(text, sizeof text, "%s : GeoTIFF ReadLine only supports RR_LIST reads.",
                      s->file.c_str());
        return kss_error::read_error(text);
    }
    switch (s->photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_PALETTE:
        break;
    default: {
        const char *what = s->photometric == PHOTOMETRIC_MASK
                               ? "GeoTIFF translator does not support images containing masks "
                                 "for file \n%s"
                           : s->photometric == PHOTOMETRIC_SEPARATED
                               ? "GeoTIFF translator does not support color separated images for "
                                 "file \n%s"
                           : s->photometric == PHOTOMETRIC_YCBCR
                               ? "GeoTIFF translator does not support CMYK format images for "
                                 "file \n%s"
                               : "GeoTIFF translator does not understand the photometric mode "
                                 "of this file: \n%s";
        char text[1024];
        std::snprintf(text, sizeof text, what, s->file.c_str());
        return kss_error::raster_error(text);
    }
    }
    if (h->first_cell_nr < 0 || h->nr_cells <= 0 ||
        int64_t{h->first_cell_nr} + h->nr_cells > int64_t{s->width} || first_line < 0 ||
        int64_t{first_line} + count > int64_t{s->length} ||
        (h->cellsizeof != 1 && h->cellsizeof != 2))
        return kss_error::read_error(s->file.c_str());
    const bool palette = s->photometric == PHOTOMETRIC_PALETTE;
    std::vector<int> planes;
    for (int32_t k = 0; k < h->nr_bands; ++k) {
        int plane = 0, sample = 0;
        plane_and_sample(*s, h->band_index[k], &plane, &sample);
        if (plane >= planes_of(*s) || sample >= s->samples)
            return kss_error::read_error(s->file.c_str());
        bool seen = false;
        for (int p : planes)
            seen = seen || p == plane;
        if (!seen)
            planes.push_back(plane);
    }
    const int64_t row_bytes = s->tiled ? TIFFTileRowSize64(s->tif) : scanline_bytes(*s);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t line = uint32_t(first_line + i);
        const int rc = s->tiled ? load_tiles(s, h, line, planes) : load_stripped(s, line, planes);
        if (rc != 0)
            return rc;
        const Sampler sampler{s, line, row_bytes};
        for (int32_t k = 0; k < h->nr_bands; ++k) {
            const int32_t band = h->band_index[k];
            auto *out =
                static_cast<unsigned char *>(buffers[k]) + size_t(i) * size_t(h->nr_bytes_rqst);
            int plane = 0, sample = 0;
            plane_and_sample(*s, band, &plane, &sample);
            if (palette && band > 2) {
                error_stream(h->nr_bands > 3 ? "Error decoding color map for 8 bit tiff, more "
                                               "than 3 bands.\n"
                                             : "Error decoding color map for 8 bit tiff \n");
                continue;
            }
            const uint16_t *map = band == 0 ? s->red_map : band == 1 ? s->green_map : s->blue_map;
            const uint32_t max = s->bits == 16 ? 65535u : s->bits == 4 ? 15u : 255u;
            for (int32_t c = 0; c < h->nr_cells; ++c) {
                uint32_t v = sampler(int64_t{h->first_cell_nr} + c, plane, sample);
                if (palette) {
                    v = uint32_t(map[v]) * 255u / 65535u;
                } else if (s->bits == 1) {
                    const bool set = v != 0;
                    v = (set == (s->photometric != PHOTOMETRIC_MINISWHITE)) ? 255u : 0u;
                } else if (s->photometric == PHOTOMETRIC_MINISWHITE) {
                    v = max - v;
                }
                raster_translators::put_narrow_cell(out, c, h->cellsizeof, v);
            }
        }
    }
    return 0;
}

} // namespace

GeoTiffState::~GeoTiffState() {
    if (gtif != nullptr)
        GTIFFree(gtif);
    if (tif != nullptr)
        XTIFFClose(tif);
}

bool open_tiff(GeoTiffState *s, const char *file, const char *mode) {
    static std::once_flag tags_known;
    std::call_once(tags_known, [] { XTIFFInitialize(); });
    s->file = file ? file : "";
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (options == nullptr)
        return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_error, s);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxBuffer);
    s->tif = TIFFOpenExt(s->file.c_str(), mode, options);
    TIFFOpenOptionsFree(options);
    if (s->tif == nullptr)
        return false;
    if (mode[0] == 'r' && !TIFFIsTiled(s->tif) && TIFFNumberOfStrips(s->tif) == 0) {
        XTIFFClose(s->tif);
        s->tif = nullptr;
        return false;
    }
    s->gtif = GTIFNewEx(s->tif, on_key_error, nullptr);
    return true;
}

} // namespace arcinfo_hdr

using arcinfo_hdr::GeoTiffState;
using raster_translators::guarded;

extern "C" {

int ksm_raster_get_trans_info_geotiff(RasterTranslator *t) {
    return guarded("ksm_raster_get_trans_info_geotiff", [&] {
        arcinfo_hdr::set_text(&t->description, "GeoTIFF/TIFF ");
        arcinfo_hdr::set_text(&t->extensions, ".tiff;.tif");
        arcinfo_hdr::set_text(&t->version, "1.0");
        t->mode = TRANSLATOR_READ_WRITE;
        raster_feature_entry compressions[4] = {{1, const_cast<char *>("None")},
                                                {5, const_cast<char *>("LZW")},
                                                {7, const_cast<char *>("JPEG")},
                                                {32773, const_cast<char *>("PackBits")}};
        raster_feature_option modes[3] = {{{1, 1}, const_cast<char *>("RGB"), 0, nullptr},
                                          {{4, 4}, const_cast<char *>("Greyscale"), 0, nullptr},
                                          {{2, 2}, const_cast<char *>("256 Color"), 0, nullptr}};
        raster_feature_query source{};
        source.first_count = 4;
        source.first = compressions;
        source.second_count = 3;
        source.second = modes;
        const int32_t words[9] = {0, 72, 72, 0, 1, 1, 0, 8, 0};
        std::memcpy(source.set.words, words, sizeof words);
        cp_raster_feature_query_noalloc(&t->feature_query, &source);
        return 0;
    });
}

int ksm_raster_get_file_attrs_geotiff(DatasetHeader *header, const char *file) {
    return guarded("ksm_raster_get_file_attrs_geotiff", [&] {
        GeoTiffState s;
        if (file == nullptr || !arcinfo_hdr::open_tiff(&s, file, "r"))
            return kss_error::raster_filetype_unknown();
        TranslatorSetCaps(header, 0);
        return 0;
    });
}

int ksm_raster_get_dshdr_geotiff(DatasetHeader *h, const char *file) {
    return guarded("ksm_raster_get_dshdr_geotiff", [&] {
        if (file == nullptr)
            return kss_error::raster_error("Cannot load NULL filename.\n");
        GeoTiffState s;
        if (!arcinfo_hdr::open_tiff(&s, file, "r"))
            return kss_error::raster_filetype_unknown();
        arcinfo_hdr::set_text(&h->SourceDataset, file);
        arcinfo_hdr::set_text(&h->DataFile, file);
        h->DataType = DataType_Raster;
        h->DataSetType = DataSetType_Translated;
        ef_algorithm(h->algorithm);
        h->algorithm = nullptr;
        CoordSpace &space = h->coordspace;
        arcinfo_hdr::set_text(&space.projection, "RAW");
        arcinfo_hdr::set_text(&space.datum, "RAW");
        arcinfo_hdr::set_text(&space.units, "natural");
        space.coordinate_type = CoordSys_RAW;
        space.rotation = 0;
        space.unit_factor = 1;
        h->rasterinfo.cellinfo.Xdimension = h->rasterinfo.cellinfo.Ydimension = 1.0;
        arcinfo_hdr::set_text(&h->Version, "1.0");
        arcinfo_hdr::read_keys(&s);
        if (!arcinfo_hdr::read_tags(&s))
            return kss_error::raster_error("This file is missing some vital TIFF tags.");
        RasterInfo &r = h->rasterinfo;
        r.NrOfCellsPerLine = static_cast<int32_t>(s.width);
        r.NrOfLines = static_cast<int32_t>(s.length);
        r.CellType = arcinfo_hdr::cell_type_of(s);
        r.CellSize = celltypesize(r.CellType);
        // Samples arrive in the machine's order; a fill order other than 1 or 2 is refused.
        h->ByteOrder = s.fill_order == 1 || s.fill_order == 2 ? byteorder() : ByteOrder_None;
        if (int rc = arcinfo_hdr::check_image(s)) {
            r.NrOfBands = 0;
            return rc;
        }
        if (s.photometric == PHOTOMETRIC_PALETTE && !s.have_colour_map)
            arcinfo_hdr::error_stream("Therefore, this file may be corrupt\n");
        else
            r.NrOfBands = arcinfo_hdr::band_count(s);
        arcinfo_hdr::name_bands(h);
        arcinfo_hdr::georeference_header(&s, h);
        return 0;
    });
}

int ksm_raster_open_read_geotiff(RasterHandle *h, DatasetHeader *) {
    return guarded("ksm_raster_open_read_geotiff", [&] {
        auto s = std::make_unique<GeoTiffState>();
        const char *file = h->file_name ? h->file_name : "";
        if (!arcinfo_hdr::open_tiff(s.get(), file, "r"))
            return kss_error::raster_filetype_unknown();
        if (!arcinfo_hdr::read_tags(s.get()) || arcinfo_hdr::check_image(*s) != 0 ||
            (s->photometric == PHOTOMETRIC_PALETTE && !s->have_colour_map) ||
            !arcinfo_hdr::layout_consistent(*s)) {
            char text[1024];
            std::snprintf(text, sizeof text,
                          "The file %s is not a valid tiff file or is missing some vital TIFF "
                          "tags.",
                          file);
            return kss_error::raster_error(text);
        }
        if (s->photometric > PHOTOMETRIC_PALETTE) {
            char text[64];
            std::snprintf(text, sizeof text, "Unknown PHOTOMETRIC mode [%d].", int(s->photometric));
            return kss_error::raster_error(text);
        }
        if (int rc = arcinfo_hdr::allocate_work(s.get(), h))
            return rc;
        h->translator_data = s.release();
        return 0;
    });
}

int ksm_raster_read_geotiff(RasterHandle *h, void **buffers, int32_t first_line, int32_t count) {
    return guarded("ksm_raster_read_geotiff", [&] {
        GeoTiffState *s = arcinfo_hdr::state_of(h);
        if (s == nullptr || s->tif == nullptr) {
            char text[1024];
            std::snprintf(text, sizeof text, "%s: NULL file handle",
                          h->file_name ? h->file_name : "");
            return kss_error::read_error(text);
        }
        return arcinfo_hdr::read_lines(s, h, buffers, first_line, count);
    });
}

int ksm_raster_close_geotiff(RasterHandle *h) {
    return guarded("ksm_raster_close_geotiff", [&] {
        GeoTiffState *s = arcinfo_hdr::state_of(h);
        h->translator_data = nullptr;
        if (s != nullptr && s->photometric > PHOTOMETRIC_PALETTE && s->colour_mode == 0)
            arcinfo_hdr::error_stream("Unknown PHOTOMETRIC mode\n");
        // A written TIFF is complete once its last strip and directory are out.
        const bool written = s != nullptr && s->colour_mode != 0 && s->tif != nullptr;
        const bool flushed = !written || TIFFFlush(s->tif) == 1;
        const std::string file = s ? s->file : "";
        delete s;
        return flushed ? 0 : kss_error::cannot_write_file(file.c_str());
    });
}

int ksm_raster_read_point_geotiff(RasterHandle *, void **, int32_t, int32_t) {
    return kss_error::cannot_seek_file("This function not supported by GeoTIFF translator.");
}

int ksm_raster_seek_geotiff(RasterHandle *, void **, int32_t, int64_t) {
    return kss_error::cannot_seek_file("This function not supported by translator");
}

void ksm_raster_free_info_geotiff(void *state) {
    delete static_cast<GeoTiffState *>(state);
}

} // extern "C"
