// The GDAL translator's set-up, its format records, claiming a file and the small entry points.

#include "gdal_translator.h"

#include "raster_translators/translator_common.h"

#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/environment.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/dshdr.h"
#include "wavelet/wvl_geodetic.h"

#include <atomic>
#include <cctype>
#include <cpl_conv.h>
#include <cpl_error.h>
#include <cstdlib>
#include <cstring>
#include <gdal_priv.h>
#include <mutex>
#include <strings.h>
#include <tiffio.h>

namespace gdal_translator {

namespace {

// The extensions of every format, as one list.
constexpr const char *kClaimList = ".ntf;.asc;.tif;.tiff;.img;.dem;.png;.ddf;.dt0;.dt1;.jp2;.kwv";

std::once_flag g_set_up;
std::string g_claim_list;
// Set once the process is ending: GDAL's thread-local state is gone by the time the core library
// unloads its plug-ins, so its driver manager is left for the system to reclaim.
std::atomic<bool> g_exiting{false};

// YCbCr images reach the plug-in unconverted: it converts them itself.
[[maybe_unused]] const bool g_attached = [] {
    CPLSetConfigOption("CONVERT_YCBCR_TO_RGB", "NO");
    return true;
}();

std::string lower(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void set_text(char **field, const char *value) {
    safe_free(*field);
    *field = strsave(value);
}

// The feature query of NITF (compression ratio, colour modes with 8 or 16 bits, image profiles)
// or GeoTIFF (compression, colour modes with 8 bits, the same profiles).
void fill_feature_query(raster_feature_query *q, bool nitf) {
    unsigned char nitf_bits[2] = {8, 16}, tiff_bits[1] = {8};
    raster_feature_item value[1] = {{0, uint8_t(nitf ? 2 : 1), nitf ? nitf_bits : tiff_bits}};
    raster_feature_option nitf_modes[3] = {{{1, 1}, const_cast<char *>("RGB"), 1, value},
                                           {{4, 4}, const_cast<char *>("Greyscale"), 1, value},
                                           {{2, 2}, const_cast<char *>("256 Color"), 1, value}};
    raster_feature_option tiff_modes[3] = {{{1, 1}, const_cast<char *>("RGB"), 1, value},
                                           {{4, 4}, const_cast<char *>("Greyscale"), 1, value},
                                           {{3, 3}, const_cast<char *>("Multilayer"), 1, value}};
    raster_feature_entry compressions[2] = {{0, const_cast<char *>("None")},
                                            {1, const_cast<char *>("LZW")}};
    raster_feature_entry profiles[2] = {{0, const_cast<char *>("EPJE")},
                                        {1, const_cast<char *>("NPJE")}};
    raster_feature_quad block[1] = {};
    raster_feature_query source{};
    source.word = nitf ? 65537 : 65536;
    if (!nitf) {
        source.first_count = 2;
        source.first = compressions;
    }
    source.second_count = 3;
    source.second = nitf ? nitf_modes : tiff_modes;
    source.third_count = 2;
    source.third = profiles;
    const int32_t words[9] = {nitf ? 1 : 0, 72, 72, 0, 1, 1, 0, 8, 0};
    std::memcpy(source.set.words, words, sizeof words);
    if (nitf) {
        source.set.count = 1;
        source.set.items = block;
    }
    cp_raster_feature_query_noalloc(q, &source);
}

RasterTranslator *record(const char *description, const char *extensions, int32_t mode) {
    RasterTranslator *t = nullptr;
    df_translator(&t);
    set_text(&t->description, description);
    set_text(&t->extensions, extensions);
    set_text(&t->version, "1.3.1.0");
    t->mode = mode;
    return t;
}

int quiet_tiff_ext(TIFF *, void *, const char *, const char *, va_list) {
    return 1;
}

// Whether a TIFF of YCbCr cells holds its chroma at a coarser resolution than its luma.
bool chroma_subsampled(const char *file) {
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (options == nullptr)
        return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options, quiet_tiff_ext, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quiet_tiff_ext, nullptr);
    TIFF *t = TIFFOpenExt(file, "r", options);
    TIFFOpenOptionsFree(options);
    if (t == nullptr)
        return false;
    uint16_t photometric = 0, across = 1, down = 1;
    const bool ycbcr =
        TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_YCBCR;
    if (ycbcr)
        TIFFGetFieldDefaulted(t, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
    TIFFClose(t);
    return ycbcr && (across != 1 || down != 1);
}

} // namespace

CKSMGDALDataset::~CKSMGDALDataset() {
    if (dataset != nullptr)
        GDALClose(GDALDataset::ToHandle(dataset));
    if (!temporary.empty())
        std::remove(temporary.c_str());
}

QuietErrors::QuietErrors() {
    CPLPushErrorHandler(CPLQuietErrorHandler);
}

QuietErrors::~QuietErrors() {
    CPLPopErrorHandler();
}

void set_up() {
    std::call_once(g_set_up, [] {
        char *home = KSM_get_kestrum_dir();
        if (home != nullptr && *home != '\0') {
            const std::string folder = std::string(home) + "/GDT_DATA";
            CWVLJP2FileView::SetGDTPath(folder.c_str());
            CPLSetConfigOption("GEOTIFF_CSV", folder.c_str());
        }
        safe_free(home);
        CPLSetConfigOption("KWV_LARGE_OK", "YES");
        GDALAllRegister();
        std::atexit([] { g_exiting = true; });
        g_claim_list = kClaimList;
    });
}

bool claimed_extension(const char *file) {
    char *ext = file ? KSM_get_ext(file) : nullptr;
    const std::string e = lower(ext ? ext : "");
    safe_free(ext);
    if (e.empty())
        return false;
    const std::string list = lower(g_claim_list);
    for (size_t at = list.find(e); at != std::string::npos; at = list.find(e, at + 1)) {
        const size_t end = at + e.size();
        if (end == list.size() || list[end] == ';')
            return true;
    }
    return false;
}

GDALDataset *open_dataset(const char *file) {
    QuietErrors quiet;
    CPLErrorReset();
    // GDAL reads a name beginning "/vsi" through a virtual file system (an archive, a web
    // address) rather than as a file: such a name is no file of ours.
    if (file == nullptr || std::strncmp(file, "/vsi", 4) == 0) {
        CPLError(CE_Failure, CPLE_OpenFailed, "%s: not a file name", file ? file : "");
        return nullptr;
    }
    // Only the drivers of the formats listed are asked: any driver would take a file by its
    // contents whatever its name, and a virtual raster (VRT) reads other files or addresses that
    // its text names.
    static const char *const kDrivers[] = {"NITF",        "AAIGrid", "HFA",  "GTiff",
                                           "PNG",         "USGSDEM", "SDTS", "DTED",
                                           "JP2OpenJPEG", "MrSID",   nullptr};
    auto open = [&] {
        return GDALDataset::FromHandle(
            GDALOpenEx(file, GDAL_OF_RASTER | GDAL_OF_READONLY, kDrivers, nullptr, nullptr));
    };
    GDALDataset *d = open();
    // The plug-in converts the colours of YCbCr cells, but not chroma held at a coarser
    // resolution: GDAL delivers such cells packed as the file stores them (whatever colours the
    // bands are said to have), so it converts them.
    if (d != nullptr && std::strcmp(d->GetDriver()->GetDescription(), "GTiff") == 0 &&
        chroma_subsampled(file)) {
        GDALClose(GDALDataset::ToHandle(d));
        CPLSetThreadLocalConfigOption("CONVERT_YCBCR_TO_RGB", "YES");
        d = open();
        CPLSetThreadLocalConfigOption("CONVERT_YCBCR_TO_RGB", nullptr);
    }
    return d;
}

bool resampling_driver(GDALDataset *dataset) {
    GDALDriver *driver = dataset ? dataset->GetDriver() : nullptr;
    const char *name = driver ? driver->GetDescription() : "";
    return std::strcmp(name, "GTiff") == 0 || std::strcmp(name, "NITF") == 0 ||
           std::strcmp(name, "MrSID") == 0;
}

bool ycbcr_bands(GDALDataset *d) {
    if (d->GetRasterCount() < 3)
        return false;
    auto interp = [&](int band) { return d->GetRasterBand(band)->GetColorInterpretation(); };
    return interp(1) == GCI_YCbCr_YBand && interp(2) == GCI_YCbCr_CbBand &&
           interp(3) == GCI_YCbCr_CrBand;
}

void examine_colour_model(CKSMGDALDataset *s) {
    GDALDataset *d = s->dataset;
    const int bands = d->GetRasterCount();
    auto interp = [&](int band) { return d->GetRasterBand(band)->GetColorInterpretation(); };
    s->ycbcr = ycbcr_bands(d);
    s->palette = !s->ycbcr && bands == 1 && interp(1) == GCI_PaletteIndex &&
                 d->GetRasterBand(1)->GetColorTable() != nullptr;
    s->cmyk = !s->ycbcr && !s->palette && bands == 4 && interp(1) == GCI_CyanBand &&
              interp(2) == GCI_MagentaBand && interp(3) == GCI_YellowBand &&
              interp(4) == GCI_BlackBand;
}

std::string last_gdal_error() {
    const char *m = CPLGetLastErrorMsg();
    return m ? m : "";
}

int32_t cell_type_of(GDALDataType type) {
    switch (type) {
    case GDT_UInt16:
        return CellType_Unsigned16BitInteger;
    case GDT_Int16:
        return CellType_Signed16BitInteger;
    case GDT_UInt32:
        return CellType_Unsigned32BitInteger;
    case GDT_Int32:
        return CellType_Signed32BitInteger;
    case GDT_Float32:
        return CellType_IEEE4ByteReal;
    case GDT_Float64:
        return CellType_IEEE8ByteReal;
    default:
        return CellType_Unsigned8BitInteger;
    }
}

GDALDataType gdal_type(int32_t cell_type) {
    switch (cell_type) {
    case CellType_Unsigned16BitInteger:
        return GDT_UInt16;
    case CellType_Unsigned32BitInteger:
        return GDT_UInt32;
    case CellType_Signed16BitInteger:
        return GDT_Int16;
    case CellType_Signed32BitInteger:
        return GDT_Int32;
    case CellType_IEEE4ByteReal:
        return GDT_Float32;
    case CellType_IEEE8ByteReal:
        return GDT_Float64;
    default:
        return GDT_Byte;
    }
}

} // namespace gdal_translator

namespace gdal_translator {

GDALDataset *open_claimed(const char *file) {
    set_up();
    if (file == nullptr || !claimed_extension(file))
        return nullptr;
    return open_dataset(file);
}

int GdalTranslator::get_info_ex(RasterTranslator ***records) {
    set_up();
    auto **list = static_cast<RasterTranslator **>(malloc_or_die(10 * sizeof(RasterTranslator *)));
    list[0] = record(kNitf, ".ntf", TRANSLATOR_READ_WRITE);
    fill_feature_query(&list[0]->feature_query, true);
    list[1] = record("ArcInfo ASCII Grid", ".asc", TRANSLATOR_READ);
    list[2] = record("ERDAS Imagine", ".img", TRANSLATOR_READ);
    list[3] = record(kGeoTiff, ".tiff;.tif", TRANSLATOR_READ_WRITE);
    fill_feature_query(&list[3]->feature_query, false);
    list[4] = record("Portable Network Graphics", ".png", TRANSLATOR_READ);
    list[5] = record("USGS ASCII DEM", ".dem", TRANSLATOR_READ);
    list[6] = record("USGS SDTS DEM", ".ddf", TRANSLATOR_READ);
    list[7] = record("Military Elevation Data", ".dt0;.dt1", TRANSLATOR_READ);
    // The object layer's compressor writes both as JPEG 2000 files.
    list[8] = record("JPEG 2000", ".jp2;.kwv", TRANSLATOR_READ);
    list[9] = nullptr;
    *records = list;
    return 0;
}

// A file this plug-in does not claim is not its file (169), so that the claim passes go on to the
// next translator.
int GdalTranslator::get_file_attrs(DatasetHeader *header, const char *file) {
    GDALDataset *d = open_claimed(file);
    if (d == nullptr)
        return kss_error::raster_filetype_unknown();
    TranslatorSetCaps(header, resampling_driver(d) ? 1 : 0);
    GDALClose(GDALDataset::ToHandle(d));
    return 0;
}

int GdalTranslator::seek(RasterHandle *h, void **, int32_t, int64_t) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "%s: GDAL raster translator does not support TranslatorSeek() function.\n",
                  h && h->file_name ? h->file_name : "");
    return kss_error::cannot_seek_file(text);
}

int GdalTranslator::shutdown() {
    if (!g_exiting)
        GDALDestroyDriverManager();
    return 0;
}

} // namespace gdal_translator

KESTRUM_RASTER_TRANSLATOR(gdal_translator::GdalTranslator, GetInfoEx, GetFileAttrs,
                          GetDatasetHeader, ReadPoint, Seek, FreeInfo, GetFileSize, Shutdown,
                          OpenDatasetRead, OpenDatasetReadResample, ReadLines, OpenDatasetWrite,
                          WriteLines, CloseDataset)
