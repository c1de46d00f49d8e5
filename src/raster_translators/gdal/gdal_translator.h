#pragma once
// The GDAL translator (ksm_raster_gdal): eight foreign formats read through GDAL, two of them
// (GeoTIFF and NITF) written. What its sources share: the one-time set-up, the claim test, the
// per-dataset state and the names of the formats.

#include "raster_translators/translator_base.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gdal.h>

struct DatasetHeader;
struct RasterHandle;
struct raster_feature_set;
class GDALDataset;

extern "C" {
// The options dialogs of the two written formats: each runs until it closes; OK writes the
// choices into the feature set and the preferences.
int NITFOpenOptionsGui(raster_feature_set *features);
int GTIFFOpenOptionsGui(raster_feature_set *features);
// Interns the names of the dialogs' items with the toolkit.
int tagInternNames(void);
}

namespace gdal_translator {

inline constexpr const char *kNitf = "National Imagery Transmission Format";
inline constexpr const char *kGeoTiff = "GeoTIFF/TIFF";

// Write modes.
enum : int32_t { kBandByBand = 1, kBandsInOrder = 3, kAllBands = 4 };

// The state of one open dataset (reading) or output (writing).
struct CKSMGDALDataset {
    GDALDataset *dataset = nullptr;
    std::vector<unsigned char> buffer;  // the block (resampled reading) or the lines (plain)
    std::vector<unsigned char *> lines; // the delivered line of each selected band (reading)
    int32_t lines_per_block = 0;
    int32_t window_first_cell = 0, window_first_line = 0;
    int32_t output_width = 0, output_height = 0;
    int32_t line_index = 0; // next line within the block (reading); next line of the file (writing)
    int32_t window_width = 0, window_height = 0;
    int32_t block_first = -1; // output line of the block's first line; -1 before the first
    int32_t block_lines = 0;  // lines the block holds
    int32_t bytes_per_line = 0;
    uint8_t resample = 0, subsample = 1;
    int32_t write_mode = kBandByBand;
    int32_t byte_order = 2;
    double vertical_scale = 1.0;
    uint8_t ycbcr = 0, palette = 0, cmyk = 0;
    uint8_t band_order = 0;
    uint8_t turned = 0; // reading: the file's rows run south to north (south_up)
    // Reading: the GDAL type the cells are asked in, the one the header's cell type names.
    GDALDataType read_type = GDT_Byte;
    // NITF output: the lines go to a temporary raster, copied into the NITF when it closes.
    std::string nitf_name, temporary;
    std::vector<std::string> nitf_options;
    std::vector<GDALColorInterp> nitf_interpretations;

    CKSMGDALDataset() = default;
    CKSMGDALDataset(const CKSMGDALDataset &) = delete;
    CKSMGDALDataset &operator=(const CKSMGDALDataset &) = delete;
    ~CKSMGDALDataset();
};

// Runs the one-time set-up (GDAL's drivers registered, the geodetic folder given to the
// compression libraries).
void set_up();

// Whether the file's extension is one this plug-in claims.
bool claimed_extension(const char *file);

// Opens a file read-only with GDAL's driver of one of the listed formats (messages kept, not
// printed); null when it does not open or names no file on disk (GDAL's "/vsi" names).
GDALDataset *open_dataset(const char *file);

// After the set-up, the file opened as open_dataset opens it when its extension is one this plug-in
// claims; null otherwise.
GDALDataset *open_claimed(const char *file);

// Whether the driver reads through the resampled path ("GTiff", "NITF", "MrSID").
bool resampling_driver(GDALDataset *dataset);

// Whether the file's rows run from south to north, unrotated (a positive y step per line): the
// plug-in delivers them north first, under a header registered for that order.
bool south_up(GDALDataset *dataset);

// Whether bands 1 to 3 hold Y, Cb and Cr.
bool ycbcr_bands(GDALDataset *dataset);

// Sets the state's colour-model flags from the open dataset.
void examine_colour_model(CKSMGDALDataset *state);

// The cell type of a GDAL data type (a type without one, as the complex and 64-bit integer
// types, reads as unsigned bytes), and the GDAL type of a cell type (signed bytes are bytes).
int32_t cell_type_of(GDALDataType type);
GDALDataType gdal_type(int32_t cell_type);

// GDAL's last error message, or an empty text.
std::string last_gdal_error();

// The quiet-run failure text of this plug-in.
inline constexpr const char *kModuleFailure =
    "INTERNAL ERROR :\tFailed calling GetModuleName() in function KSMCalledByModule()\n";

// GDAL's messages are kept for CPLGetLastErrorMsg and never printed, for the span of a scope.
class QuietErrors {
  public:
    QuietErrors();
    ~QuietErrors();
    QuietErrors(const QuietErrors &) = delete;
    QuietErrors &operator=(const QuietErrors &) = delete;
};

// The plug-in's entry points: the set-up's, the reader's and the writer's in their sources
// (exported by gdal_setup.cpp), the save dialogs' with the dialogs (translator_dialogs/gdal).
struct GdalTranslator : raster_translators::Translator<GdalTranslator> {
    static int get_info_ex(RasterTranslator ***records);
    static int get_file_attrs(DatasetHeader *header, const char *file);
    static int get_dataset_header(DatasetHeader *header, const char *file);
    static int read_point(RasterHandle *, void **, int32_t, int32_t) {
        return kss_error::cannot_seek_file(
            "TranslatorReadPoint() function not supported for GDAL.");
    }
    static int seek(RasterHandle *handle, void **, int32_t, int64_t);
    static int get_file_size(int32_t mode, int32_t cells, int32_t lines, const double *,
                             int32_t bytes, int32_t bands, int64_t *size) {
        return raster_translators::file_size(cells, lines, bytes,
                                             mode == 2 || mode == 4 ? 1 : bands, size);
    }
    static int shutdown();
    static int open_dataset_read(RasterHandle *handle, DatasetHeader *header);
    static int open_dataset_read_resample(RasterHandle *handle, DatasetHeader *real,
                                          DatasetHeader *view);
    static int read_lines(RasterHandle *handle, void **buffers, int32_t first_line, int32_t count);
    static int open_dataset_write(RasterHandle *handle, DatasetHeader *header);
    static int write_lines(RasterHandle *handle, void **buffers, int32_t count);
    static int close_dataset(RasterHandle *handle);
    static int open_save_gui_internal(int32_t, int32_t, const char *description);
    static int open_save_options_gui(raster_feature_set *features, const char *description);
};

} // namespace gdal_translator
