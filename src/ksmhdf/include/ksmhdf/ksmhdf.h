#pragma once
// The HDF product library: recognises the MODIS, ASTER, Landsat 7 ETM+ and SPOT Vegetation
// products and plain raster images of HDF4 files, lists their bands (quality fields split into
// bands of their own), converts their cells, and fills the coordinate space of a dataset header.
// Users: type the product, open the HDF interfaces, build the band list, set up the coordinate
// space, then read lines themselves and convert each cell with the cell-value operations.
//
// HDF4 keeps process-wide state: every call into it, by this library or by its users, is made
// while ksm_hdf_lock() is held (recursive; taken before any lock of the core library).

#include <cstdint>
#include <mutex>
#include <vector>

struct DatasetHeader;
struct LookUpTable;
namespace ksmhdf {
struct BandStrip;
}

extern "C" {

// Product codes of the typing (besides the MODIS and ASTER rows).
enum : int32_t {
    HDF_PRODUCT_NONE = -1,
    HDF_PRODUCT_RASTER = 1000,  // the first GR raster image
    HDF_PRODUCT_GENERIC = 1019, // every data set of rank two or more
    HDF_PRODUCT_MODIS_UNKNOWN = 1169,
    HDF_PRODUCT_ASTER_L1A = 1501,
    HDF_PRODUCT_ASTER_L1B = 1502,
    HDF_PRODUCT_ASTER_DEM = 1505,
    HDF_PRODUCT_ASTER_KINETIC = 1511,
    HDF_PRODUCT_ASTER_L1B_NIGHT = 1529,
    HDF_PRODUCT_ASTER_L3A = 1530,
    HDF_PRODUCT_VEGETATION = 2000,
    HDF_PRODUCT_L7_L0R = 2001,
    HDF_PRODUCT_L7_L1R = 2002,
    HDF_PRODUCT_L7_L1G = 2003,
    HDF_PRODUCT_MASTER = 2004,
};

// One band of a product.
struct bandinfo {
    int32_t band_number; // ASTER: row of the ASTER band table; else position in the product
    int32_t cell_type;   // header cell-type code of the source data
    int32_t cell_size;   // bytes
    char *display_name;  // owned; the band's BandId
    char source_name[256];
    int32_t dim_sizes[8];
    int32_t plane_index[32]; // per dimension; 0 for the two image dimensions
    int32_t x_dim;           // default 1
    int32_t y_dim;           // default 0
    int32_t rank;            // default 2
    double scale;            // default 1
    double offset;           // default 0
    uint8_t bit_field;
    int32_t bit_mask;
    int32_t bit_shift;
    int32_t sds_id; // SDselect's id, or -1
};

// One open product.
struct hdfinfo {
    int32_t file_id; // Hopen; -1 when not open
    int32_t sd_id;   // SDstart; -1
    int32_t gr_id;   // GRstart; -1
    char *file_name; // owned
    unsigned char *line_buffer;
    int32_t common_cell_type;
    int32_t common_cell_size;
    int32_t product_code;
    int32_t band_count;
    int32_t largest_width, largest_height, smallest_width, smallest_height;
    uint8_t has_palette;
    uint8_t single_component;
    int32_t palette_id, raster_id, image_number_type, interlace_mode;
    bandinfo **bands; // band_count records, owned
    // Lines read ahead, one strip per band (read_band_cells); owned, null until a reader makes
    // them.
    ksmhdf::BandStrip *strips;
    // The data file opened for reading with the data sets (open_interfaces), for the bands whose
    // cells lie in it as one plain block; -1.
    int32_t data_fd;
};

int ea_hdfinfo(hdfinfo **info);
int ef_hdfinfo(hdfinfo *info); // closes nothing
int ea_bandinfo(bandinfo **band);
int ef_bandinfo(bandinfo *band);

// Typing: 0 typed, 1 the SD interface could not be started, 169 not a product of this library.
// `arg` is handed on to the Landsat operations only.
int ksm_hdf_get_hdf_product_type(void *arg, const char *file, int32_t *code);
int ksm_hdf_get_modis_type(int32_t sd_id, int32_t attr_index, void *arg, const char *file,
                           int32_t *code);
int ksm_hdf_get_aster_type(int32_t sd_id, int32_t attr_index, void *arg, const char *file,
                           int32_t *code);
int ksm_hdf_get_landsat_type(void *arg, const char *file, int32_t *code);
// The HDF file of a Landsat 7 product in the directory of `file` (a new string); 0 or 169.
int ksm_hdf_landsat_get_index_file(void *arg, const char *file, char **hdf_file, int32_t *code);
bool ksm_hdf_is_basic_raster(const char *file);
bool ksm_hdf_is_vegetation(int32_t sd_id);
bool ksm_hdf_is_master(int32_t sd_id);
// The value after an object of an ODL attribute (new string); 0, or -1 when not found.
int ksm_hdf_attr_read_meta_object(const hdfinfo *info, const char *attribute, const char *object,
                                  char **value, int skip);
// The value after a field in the first record of a Vdata class: a new string, or null.
char *ksm_hdf_class_read_meta_object(int32_t file_id, const char *class_name, const char *field);

// Band lists and cells.
int ksm_hdf_read_band_info(hdfinfo *info, void *arg);
hdfinfo *ksm_hdf_set_minmax_extents(hdfinfo *info);
int ksm_hdf_get_celltype_state_table_array_index(int32_t cell_type);
double ksm_hdf_calculate_output_scanline_cell_value(const hdfinfo *info, int32_t band,
                                                    const void *buffer, int32_t cell_type,
                                                    int32_t position);
void ksm_hdf_set_output_scanline_cell_value(void *line, int32_t cell_type, int32_t position,
                                            double value);

// Coordinate spaces; each returns 0.
int ksm_hdf_aster_get_origin(const hdfinfo *info, DatasetHeader *header);
int ksm_hdf_aster_setup_cspace(const hdfinfo *info, DatasetHeader *header);
int ksm_hdf_aster_dem_setup_cspace(const hdfinfo *info, DatasetHeader *header);
int ksm_hdf_landsat_setup_cspace(const hdfinfo *info, DatasetHeader *header);
struct hdf_landsat_projection {
    double false_easting, false_northing;
    double first_parallel, second_parallel, central_meridian, origin_latitude, true_scale_latitude;
};
int ksm_hdf_landsat_read_projection_params(int32_t file_id, hdf_landsat_projection *params);
int ksm_hdf_latlong_to_en(double latitude, double longitude, const char *datum,
                          const char *projection, double *easting, double *northing);
int ksm_hdf_attr_read_proj_params(const hdfinfo *info, const char *attribute, const char *object,
                                  double params[13]);

} // extern "C"

namespace ksmhdf {

// The one lock of every call into HDF4.
std::recursive_mutex &hdf_lock();

// Whether an HDF file's data-descriptor blocks, and the Vgroup and Vdata headers in it, are whole
// and inside the file: HDF4 reads them unchecked and crashes on a damaged file, so the library
// hands a file to HDF4 only after this.
bool structure_is_sound(const char *file);

// The nominal cell size (metres) of a product code; 0 where the header keeps its default.
double nominal_cell_size(int32_t code);
// The table of contents' description of a product code ("" for codes it does not know).
const char *product_description(int32_t code);
// "CT_UINT8" ... "CT_IEEE8"; "" for other types.
const char *cell_type_name(int32_t cell_type);
// The ASTER band table: ground resolution in metres and its ratio to 15 m of a row; 0 outside.
int aster_resolution(int32_t row);
int aster_ratio(int32_t row);
// Whether a code is one of the MODIS rows or 1019; one of the ASTER codes read as bands.
bool is_modis_or_generic(int32_t code);
bool is_aster(int32_t code);
// The common cell type of bands (indexes into info->bands, count of them) by the promotion rule.
int32_t common_cell_type(const hdfinfo *info, const int32_t *bands, int32_t count);
// The header cell type of an HDF4 number type, with its size; 0 and 0 for others.
int32_t cell_type_of_number_type(int32_t number_type, int32_t *size);

// Starts the HDF interfaces that the record's product code reads (for Landsat 7 with the
// file's directory as HDF's directory of external data) on `file`, and builds the band list. 0,
// 1 when an interface cannot be started, 169 for a code without a reader.
int open_interfaces(hdfinfo *info, const char *file, void *arg);
// Ends the data sets, the raster image and the interfaces the record holds.
void end_interfaces(hdfinfo *info);
// The palette of the raster image as a look-up table of 256 entries (each component times 256);
// null when the image has no palette of 256 byte triples or it cannot be read.
LookUpTable *palette_lut(const hdfinfo *info);

// Cells first_cell on (cells of them) of output line `line` of a band on a grid where the band's
// cells are x_ratio and y_ratio grid cells: cell i is the band's cell trunc((first_cell + i) /
// x_ratio) of its line trunc(line / y_ratio), converted into out_type; cells outside the band
// are 0. 0, or -1 when HDF4's read failed.
int read_band_cells(const hdfinfo *info, int32_t band, int32_t line, double x_ratio, double y_ratio,
                    int32_t first_cell, int32_t cells, int32_t out_type, void *out,
                    std::vector<unsigned char> *scratch);
// Source lines of one band read ahead in one hyperslab, for the reads of the lines that follow.
struct BandStrip {
    int32_t band = -1;
    int64_t first_line = 0, lines = 0, first_cell = 0, cells = 0;
    std::vector<unsigned char> data;
    // How the band's cells are read: 0 not yet known; 1 straight from the data file, where HDF4
    // keeps the whole data set as one block, uncompressed and unchunked, at `block` (numbers
    // big-endian, reversed when `swap`); -1 through HDF4.
    int direct = 0;
    int64_t block = 0;
    bool swap = false;
};
// The same as read_band_cells, the cells taken from the band's strip, which is read anew (as many
// source lines from the line on as fit a megabyte, over the cells asked for) when it does not
// hold them. The strips are made for the info's bands on first use.
int read_band_cells_ahead(hdfinfo *info, int32_t band, int32_t line, double x_ratio, double y_ratio,
                          int32_t first_cell, int32_t cells, int32_t out_type, void *out,
                          std::vector<unsigned char> *scratch);

// The same for a band of the plain raster image (component band_number of each pixel, or the
// one component), in the image's cell type.
int read_raster_cells(const hdfinfo *info, int32_t band, int32_t line, int32_t first_cell,
                      int32_t cells, void *out, std::vector<unsigned char> *scratch);

} // namespace ksmhdf
