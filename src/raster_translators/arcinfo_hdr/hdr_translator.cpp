// The "ESRI BIL and GeoSPOT " translator: band-interleaved-by-line files beside an ARC/INFO
// ".hdr" header, read and written; a GeoSPOT header (RASTER_NAME) hands its TIFF raster to the
// library's TIFF reader.

#include "arcinfo_hdr.h"

#include "raster_translators/translator_base.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <strings.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Turns an ARC/INFO header into a DatasetHeader, reads and writes the cells it describes, and
// writes such a header back. Every probe or header request goes through build_header, which parses
// the ".hdr" beside the given file and either fills the record or passes a GeoSPOT raster on to
// the TIFF reader. Opening then picks the reader: a ".bil" name gets a plain descriptor, and a
// translated dataset of another name goes to the TIFF code. Later calls tell the two apart by the
// handle's translator_data. BIL lines are read by read_bil_lines through GatherRead, while writing
// uses the raw writer and ends with the header file.
constexpr const char *kDescription = "ESRI BIL and GeoSPOT ";
// Metres in one US survey foot (1200/3937), slightly longer than the international foot of 0.3048.
constexpr double kFoot = 0.3048006096;
// Upper limit tested before the band count is narrowed to 32 bits and used to size the band table.
constexpr int64_t kMaxBands = 65535;

using raster_translators::guarded;

// Takes ownership of s: the text is copied before the release, and a null pointer gives an empty
// string.
std::string take_string(char *s) {
    std::string r = s ? s : "";
    safe_free(s);
    return r;
}

using raster_translators::set_text;

// The feature query every record of this format starts from: "RGB" and "MultiLayer", each with
// one empty value, and the default feature set 0, 72, 72, 0, 1, 1, 0, 8, 0 with one cleared entry.
void fill_feature_query(raster_feature_query *q) {
    raster_feature_item empty[1] = {{0, 0, nullptr}};
    raster_feature_option features[2] = {{{1, 1}, const_cast<char *>("RGB"), 1, empty},
                                         {{3, 3}, const_cast<char *>("MultiLayer"), 1, empty}};
    raster_feature_quad entry[1] = {};
    // Borrows the local arrays above, which live only until this function returns.
    raster_feature_query source{};
    source.second_count = 2;
    source.second = features;
    const int32_t words[9] = {0, 72, 72, 0, 1, 1, 0, 8, 0};
    std::memcpy(source.set.words, words, sizeof words);
    source.set.count = 1;
    source.set.items = entry;
    cp_raster_feature_query_noalloc(q, &source);
}

// The ".hdr" beside a file, whatever its extension.
std::string header_path(const char *file) {
    return take_string(KSM_replace_ext(file, ".hdr"));
}

// Needs NrOfBands already set and at least 1, as build_header leaves it. The colour names apply
// only when the header maps red, green and blue to bands 3, 2 and 1; four such bands become
// "Blue", "Green", "Red" and "band 4".
void fill_band_names(DatasetHeader *h, const arcinfo_hdr::HdrFields &f) {
    RasterInfo &r = h->rasterinfo;
    r.bandids = static_cast<BandId *>(malloc_or_die(sizeof(BandId) * size_t(r.NrOfBands)));
    const bool bgr = f.have_rgb && f.red == 3 && f.green == 2 && f.blue == 1;
    static const char *const kBgr[3] = {"Blue", "Green", "Red"};
    for (int32_t b = 0; b < r.NrOfBands; ++b) {
        char name[32];
        if (bgr && b < 3)
            std::snprintf(name, sizeof name, "%s", kBgr[b]);
        else
            std::snprintf(name, sizeof name, "band %d", int(b + 1));
        r.bandids[b].Value = strsave(name);
    }
}

int raster_error(const char *text) {
    return kss_error::raster_error(text);
}

// Fills h from the header beside file. A missing or unrecognised header is reported as an unknown
// file type, so that another format may still claim the file, while a header that was recognised
// but is faulty keeps the parser's own message.
int build_header(DatasetHeader *h, const char *file) {
    if (file == nullptr || *file == '\0')
        return kss_error::raster_filetype_unknown();
    const std::string hdr = header_path(file);
    FILE *in = std::fopen(hdr.c_str(), "rb");
    if (in == nullptr)
        return kss_error::raster_filetype_unknown();
    arcinfo_hdr::HdrFields f;
    std::string message;
    const int rc = arcinfo_hdr::parse_hdr(in, &f, &message);
    std::fclose(in);
    if (rc == KSS_ERR_RASTER_ERROR)
        return raster_error(message.c_str());
    if (rc != 0)
        return kss_error::raster_filetype_unknown();
    if (f.geospot) {
        // The raster named, looked for beside the header under the header's own name.
        char *ext = KSM_get_ext(f.raster_name.c_str());
        // Only the extension of the named raster is used: "scene.hdr" naming "image.tif" leads to
        // "scene.tif" in the header's directory.
        const std::string tiff = take_string(KSM_replace_ext(hdr.c_str(), ext ? ext : ""));
        safe_free(ext);
        return ksm_raster_get_dshdr_geotiff(h, tiff.c_str());
    }
    set_text(&h->SourceDataset, file);
    // The data file is derived from the given name even when that name is the header itself:
    // "scene.hdr" gives "scene.bil".
    set_text(&h->DataFile, take_string(KSM_strip_ext(file)) + ".bil");
    set_text(&h->Version, "1.0");
    CoordSpace &space = h->coordspace;
    set_text(&space.datum, f.have_datum ? f.datum : "WGS84");
    set_text(&space.projection, f.have_projection ? f.projection : "LOCAL");
    set_text(&space.units, f.units.empty() ? "natural" : f.units);
    space.unit_factor = f.units.empty() ? 1.0 : kFoot;
    space.rotation = 0;
    space.coordinate_type = CoordSys_EN;
    h->DataType = DataType_Raster;
    h->DataSetType = DataSetType_Translated;
    h->ByteOrder = f.byte_order;
    RasterInfo &r = h->rasterinfo;
    if (f.have_ulx || f.have_uly) {
        // The header's position is that of the centre of the upper left cell, hence the
        // registration point half a cell in on both axes. The header writer takes its origin at
        // 0.5, 0.5 for the same reason.
        r.RegistrationCoord = {f.ulx, f.uly, 0};
        r.RegistrationCellX = r.RegistrationCellY = 0.5;
    } else {
        r.RegistrationCoord = {0, 0, 0};
    }
    if (!f.have_cols || f.cols <= 0 || f.cols > INT32_MAX)
        return raster_error("The ARC/INFO raster translator could not determine the number of "
                            "cells per line of this dataset");
    // These limits must hold before the narrowing casts below. Zero bands passes and is then read
    // as one band.
    if (f.rows < 0 || f.rows > INT32_MAX || f.bands < 0 || f.bands > kMaxBands || f.skipbytes < 0)
        return raster_error("The ARC/INFO raster translator could not read the size of this "
                            "dataset");
    r.NrOfCellsPerLine = static_cast<int32_t>(f.cols);
    r.NrOfLines = static_cast<int32_t>(f.rows);
    r.NrOfBands = f.bands > 0 ? static_cast<int32_t>(f.bands) : 1;
    // A cell type of 0 means the header gave none, and the type already in h stays. That is why
    // file_attrs sets one before it calls this function.
    if (f.cell_type != 0)
        r.CellType = f.cell_type;
    // GDAL and ESRI write the sign and the reals with PIXELTYPE; NBITS alone would read them as
    // unsigned integers.
    using Pixel = arcinfo_hdr::HdrFields;
    // Adding the distance between the first signed and the first unsigned type keeps the width, so
    // unsigned 16-bit becomes signed 16-bit. This relies on both groups of constants listing their
    // widths in the same order. Reals are recognised at 64 and 32 bits; any other width keeps its
    // integer type.
    if (f.pixel_type == Pixel::kSignedInt && r.CellType >= CellType_Unsigned8BitInteger &&
        r.CellType <= CellType_Unsigned32BitInteger)
        r.CellType += CellType_Signed8BitInteger - CellType_Unsigned8BitInteger;
    else if (f.pixel_type == Pixel::kFloat && f.nbits64)
        r.CellType = CellType_IEEE8ByteReal;
    else if (f.pixel_type == Pixel::kFloat && r.CellType == CellType_Unsigned32BitInteger)
        r.CellType = CellType_IEEE4ByteReal;
    // Has to follow the PIXELTYPE adjustments, since a 64-bit real changes the size as well as the
    // type.
    r.CellSize = celltypesize(r.CellType);
    h->HeaderOffset = f.skipbytes;
    if (f.have_nodata) {
        r.null_value_set = 1;
        r.NullCellValue = f.nodata;
    }
    // A cell size of zero counts as not given and becomes 1, so the dimensions stored are not
    // zero.
    r.cellinfo.Xdimension = f.xdim == 0 ? 1.0 : f.xdim;
    r.cellinfo.Ydimension = f.ydim == 0 ? 1.0 : f.ydim;
    if (f.feet) {
        r.cellinfo.Xdimension *= kFoot;
        r.cellinfo.Ydimension *= kFoot;
    }
    ef_algorithm(h->algorithm);
    // The pointer is cleared so that h does not keep referring to the released record.
    h->algorithm = nullptr;
    fill_band_names(h, f);
    return 0;
}

// The comparison ignores case, so "A.BIL" qualifies; a null name or one without an extension does
// not.
bool bil_file(const char *name) {
    char *ext = name ? KSM_get_ext(name) : nullptr;
    const bool bil = ext != nullptr && strcasecmp(ext, ".bil") == 0;
    safe_free(ext);
    return bil;
}

// Consecutive pieces of the data file gathered into one positioned vector read, each piece
// straight into its place in a caller's buffer. Pieces close behind one another are joined
// across the bytes between them (read into a scratch area and dropped), so that a BIL line
// costs one read for all its selected bands.
class GatherRead {
  public:
    static constexpr int kMaxPieces = 64;
    // Also the size of the scratch area, so a gap accepted by add always fits in it.
    static constexpr size_t kMaxGap = 16384;

    explicit GatherRead(int fd) : fd_(fd) {}

    // Takes the `size` bytes at `offset` into `to`; false when they do not follow the pieces
    // held (read those first).
    bool add(int64_t offset, unsigned char *to, size_t size) {
        if (pieces_ == 0) {
            // The first piece sets the file position of the whole read, so it is accepted at any
            // offset.
            start_ = end_ = offset;
        } else if (offset < end_ || offset - end_ > int64_t{kMaxGap} ||
                   pieces_ + (offset > end_ ? 2 : 1) > kMaxPieces) {
            // Refused are a piece that starts before the end of the last one (bands selected in
            // descending order or twice), one too far ahead, and one for which no entries are
            // left. A piece after a gap needs two entries, so with 63 held only an adjoining piece
            // still fits.
            return false;
        } else if (offset > end_) {
            iov_[pieces_++] = {gap_, size_t(offset - end_)};
        }
        iov_[pieces_++] = {to, size};
        end_ = offset + int64_t(size);
        return true;
    }

    // Reads the pieces held; false on a failure (errno set, 0 for an early end of file).
    bool read() {
        iovec *iov = iov_;
        int n = pieces_;
        int64_t at = start_;
        // Emptied before reading, so that the object takes new pieces whether this read succeeds
        // or fails.
        pieces_ = 0;
        while (n > 0) {
            const ssize_t got = preadv(fd_, iov, n, at);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                // End of file sets no errno, so it is zeroed here; otherwise read_failure could
                // act on a stale value.
                if (got == 0)
                    errno = 0;
                return false;
            }
            at += got;
            auto left = size_t(got);
            // A read may stop short anywhere. With pieces of 100 and 50 bytes and 120 received,
            // the first is dropped and the second continues 20 bytes in with 30 left, at a file
            // position 120 further on.
            while (n > 0 && left >= iov->iov_len) {
                left -= iov->iov_len;
                ++iov;
                --n;
            }
            if (n > 0) {
                iov->iov_base = static_cast<unsigned char *>(iov->iov_base) + left;
                iov->iov_len -= left;
            }
        }
        return true;
    }

  private:
    int fd_;
    int pieces_ = 0;
    // File range covered by the pieces held, end exclusive; meaningful only while pieces_ is not
    // zero.
    int64_t start_ = 0, end_ = 0;
    iovec iov_[kMaxPieces];
    // Shared by all gaps of one read. They may overwrite each other because these bytes are never
    // used.
    unsigned char gap_[kMaxGap];
};

// Must run straight after the failed read, before another call can change errno. EINVAL is
// reported as a bad position, everything else, including an early end of file, as a read error.
int read_failure(const RasterHandle *h) {
    const char *name = h->file_name ? h->file_name : "";
    return errno == EINVAL ? kss_error::cannot_seek_file(name) : kss_error::cannot_read_file(name);
}

int read_bil_lines(RasterHandle *h, void **buffers, int32_t first_line, int32_t count) {
    // In other band modes the call succeeds without touching the buffers.
    if (h->band_mode != 1 && h->band_mode != 2)
        return 0;
    const int64_t band_bytes = h->bytes_per_band;
    const auto want = static_cast<size_t>(h->nr_bytes_rqst);
    if (want == 0)
        return 0;
    GatherRead gather(h->fd);
    for (int32_t i = 0; i < count; ++i) {
        const int64_t line = int64_t{first_line} + i;
        for (int32_t k = 0; k < h->nr_bands; ++k) {
            const int64_t band = raster_translators::selected_band(h, k);
            int64_t offset = 0;
            if (__builtin_mul_overflow(line, int64_t{h->bands_per_line}, &offset) ||
                __builtin_add_overflow(offset, band, &offset) ||
                __builtin_mul_overflow(offset, band_bytes, &offset) ||
                __builtin_add_overflow(offset, h->header_offset, &offset) ||
                __builtin_add_overflow(offset, int64_t{h->first_cell_nr} * h->cellsizeof,
                                       &offset) ||
                offset < 0 || offset > INT64_MAX - int64_t(want))
                return kss_error::cannot_seek_file(h->file_name ? h->file_name : "");
            auto *out = static_cast<unsigned char *>(buffers[k]) + size_t(i) * want;
            if (!gather.add(offset, out, want)) {
                if (!gather.read())
                    return read_failure(h);
                // Cannot be refused, since read has just emptied the gatherer.
                gather.add(offset, out, want);
            }
        }
    }
    // The last pieces are still pending when the loops end; without this read their part of the
    // buffers would stay unfilled.
    if (!gather.read())
        return read_failure(h);
    // Swapping waits for the final read, because until then some pieces are not yet in the
    // buffers.
    if (h->swap)
        for (int32_t i = 0; i < count; ++i)
            for (int32_t k = 0; k < h->nr_bands; ++k)
                swap_bytes(static_cast<unsigned char *>(buffers[k]) + size_t(i) * want,
                           size_t(h->nr_cells), h->cellsizeof);
    return 0;
}

// Recognises a file by building its full header in a throwaway record, so the caller's header gets
// nothing from the parse. Any failure, whatever its cause, becomes an unknown file type.
int file_attrs(DatasetHeader *header, const char *file) {
    DatasetHeader *trial = nullptr;
    ea_dshdr(&trial);
    trial->rasterinfo.CellType = CellType_Unsigned8BitInteger;
    trial->rasterinfo.CellSize = 1;
    const int rc = build_header(trial, file);
    ef_dshdr(trial);
    if (rc != 0)
        return kss_error::raster_filetype_unknown();
    TranslatorSetCaps(header, 0);
    return 0;
}

int open_read(RasterHandle *h, DatasetHeader *header) {
    // The name is tested first: a ".bil" file is opened directly even if the header says
    // translated.
    if (bil_file(h->file_name)) {
        h->fd = open(h->file_name, O_RDONLY | O_CLOEXEC);
        if (h->fd < 0) {
            h->fd = -1;
            return kss_error::cannot_open_file(h->file_name);
        }
        return 0;
    }
    if (header != nullptr && header->DataSetType == DataSetType_Translated) {
        h->fd = -1;
        return ksm_raster_open_read_geotiff(h, header);
    }
    return raster_error("Unknown dataset type. Must be .bil or GeoSPOT.");
}

int open_write(RasterHandle *h, DatasetHeader *header) {
    if (header->coordspace.rotation != 0)
        return raster_error("Cannot save a rotated dataset to an ArcInfo \".HDR\" file.");
    // The extension is appended, not replaced: "scene" becomes "scene.bil" and "scene.v2" becomes
    // "scene.v2.bil".
    set_text(&header->DataFile, std::string(header->DataFile ? header->DataFile : "") + ".bil");
    {
        // The inner block ends this object's life before the header is written.
        raster_translators::RawSpan raw(header);
        if (eow_raster(h, header) != 0)
            return raster_error("Unable to open output bil file");
    }
    return ksm_raster_arcinfo_write_header(header);
}

// The translator's entry points: a BIL file's lines go through the core's raw reader and writer,
// a GeoSPOT raster through the TIFF reader.
struct HdrTranslator : raster_translators::Translator<HdrTranslator> {
    static constexpr const char *kDescription = ::kDescription;
    static constexpr raster_translators::SaveAsMode kSaveAsModes[] = {
        {3, "MultiLayer"}, {1, "RGB"}, {0, nullptr}};
    static constexpr int32_t kSaveAsCellTypes = 126;
    static int get_info(RasterTranslator *t) {
        raster_translators::describe(t, kDescription, ".hdr", "1.0", TRANSLATOR_READ_WRITE);
        fill_feature_query(&t->feature_query);
        return 0;
    }
    static constexpr auto get_dataset_header = build_header;
    static constexpr auto get_file_attrs = file_attrs;
    static constexpr auto open_dataset_read = open_read;
    static int read_lines(RasterHandle *h, void **buffers, int32_t first_line, int32_t count) {
        // A non-null translator_data marks a raster served by the TIFF reader; close_dataset must
        // use the same test so that each handle is closed by the code that opened it.
        if (h->translator_data != nullptr)
            return ksm_raster_read_geotiff(h, buffers, first_line, count);
        return read_bil_lines(h, buffers, first_line, count);
    }
    static int close_dataset(RasterHandle *h) {
        if (h->translator_data != nullptr)
            return ksm_raster_close_geotiff(h);
        return raster_translators::close_data_file(h);
    }
    static constexpr auto open_dataset_write = open_write;
    static constexpr auto write_lines = raster_translators::write_raw_lines;
};

} // namespace

KESTRUM_RASTER_TRANSLATOR(HdrTranslator, GetInfo, FreeInfo, GetDatasetHeader, GetFileAttrs,
                          OpenDatasetRead, ReadLines, CloseDataset, OpenDatasetWrite, WriteLines,
                          Seek, GetFileSize, OpenSaveGuiInternal)

extern "C" {

int ksm_raster_arcinfo_write_header(DatasetHeader *h) {
    return guarded("ksm_raster_arcinfo_write_header", [&] {
        // A null h gives an empty name, for which fopen fails, so the function returns before h is
        // used.
        const char *name = h && h->Name ? h->Name : "";
        FILE *out = std::fopen(name, "wb");
        if (out == nullptr)
            return raster_error("Unable to open output header file");
        const RasterInfo &r = h->rasterinfo;
        const CoordSpace &space = h->coordspace;
        const bool geodetic = space.projection && strcasecmp(space.projection, "GEODETIC") == 0;
        std::fprintf(out, "# ARC/INFO file created from Kestrum ");
        if (std::strlen(name) < 200)
            std::fprintf(out, "%s file ", name);
        std::fprintf(out, "\n");
        if (h->ByteOrder == ByteOrder_MSBFirst)
            std::fprintf(out, "byteorder M\n");
        else if (h->ByteOrder == ByteOrder_LSBFirst)
            std::fprintf(out, "byteorder I\n");
        if (h->HeaderOffset > 0)
            std::fprintf(out, "skipbytes %lld\n", static_cast<long long>(h->HeaderOffset));
        std::fprintf(out, "nbits %d\n", 8 * celltypesize(r.CellType));
        // Without it every reader takes the cells as unsigned integers.
        if (r.CellType >= CellType_Signed8BitInteger && r.CellType <= CellType_Signed32BitInteger)
            std::fprintf(out, "pixeltype SIGNEDINT\n");
        else if (r.CellType == CellType_IEEE4ByteReal || r.CellType == CellType_IEEE8ByteReal)
            std::fprintf(out, "pixeltype FLOAT\n");
        const std::string units =
            take_string(get_units_from_datum_proj(space.datum, space.projection, space.units));
        double factor =
            get_meter_factor_from_datum_proj(space.datum, space.projection, units.c_str());
        double xdim = r.cellinfo.Xdimension, ydim = r.cellinfo.Ydimension;
        if (!geodetic) {
            // Outside GEODETIC the cell size is measured in metres between the centres of two
            // diagonal neighbours, one cell apart on each axis. If a conversion fails, the sizes
            // in the header stand.
            Dscoord a{}, b{};
            if (cvt_cell_to_coord(h, 0.5, 0.5, &a) == 0 && cvt_cell_to_coord(h, 1.5, 1.5, &b) == 0)
                delta_coords_meters(&space, &a, &b, &xdim, &ydim);
        }
        // Keeps the divisions below defined when no factor is known. With a factor of
        // 0.3048006096, a cell of 30.48006096 m is written as 100.
        if (factor == 0)
            factor = 1;
        std::fprintf(out, "xdim %.17g\nydim %.17g\n", xdim / factor, ydim / factor);
        std::fprintf(out, "ncols %d\nnrows %d\nnbands %d\n", int(r.NrOfCellsPerLine),
                     int(r.NrOfLines), int(r.NrOfBands));
        if (!geodetic)
            std::fprintf(out, "mapunits %s\n", factor != 1 ? "FEET" : "METERS");
        // In the projection's own units, and in degrees for "GEODETIC" next to cell sizes in
        // degrees: a header in latitude and longitude holds its positions in radians.
        Dscoord origin{};
        if (geodetic) {
            cvt_cell_to_coord(h, 0.5, 0.5, &origin);
            if (space.coordinate_type == CoordSys_LL) {
                origin.x *= 180 / M_PI;
                origin.y *= 180 / M_PI;
            }
        } else {
            cvt_cell_to_nonLL_coord(h, 0.5, 0.5, &origin);
        }
        std::fprintf(out, "ulxmap %lf\nulymap %lf\n", origin.x, origin.y);
        // Output is buffered, so a failure of the last flush, such as on a full disk, only shows
        // here.
        if (std::fclose(out) != 0)
            return raster_error("Unable to open output header file");
        return 0;
    });
}

} // extern "C"
