#pragma once
// What every point extractor does alike: reading the labels of a data source, the coordinate
// space the XYZ and DXF sources take from their labels, the window test, the growth of the
// point array and the shared error texts.

#include <cstdint>
#include <optional>
#include <string>

#include "kestrum/rectify/point_extractor.h"

#include <cstdio>

struct DatasetHeader;
struct Extents;
struct KSMProjectgridlayerinputinfo;
struct MmVDataset;

namespace point_extractors {

inline constexpr const char *kNoSource = "Cannot load data source - No data source information.\n";
inline constexpr const char *kNotOpened = "Datasource has not been opened.";
inline constexpr const char *kNoHeights = "No height data found.\n";

// The value of the first entry matching the label, or nothing.
std::optional<std::string> label_value(const KSMProjectgridlayerinputinfo *source,
                                       const char *label);
// As label_value, but a missing label is the label lookup's recorded error (returned).
int required_label(const KSMProjectgridlayerinputinfo *source, const char *label,
                   std::string &value);
// The file of the source's "file=": 0 or the lookup's error.
inline int source_file(const KSMProjectgridlayerinputinfo *source, std::string &path) {
    return required_label(source, "file=", path);
}

// The file name without its directory.
std::string file_name(const std::string &path);

// 1 RAW, 2 Eastings/Northings or 3 Latitude/Longitude for a "cstype=" value (case ignored);
// every unknown value is Eastings/Northings.
int32_t coordinate_type_of(const std::string &name);
// Replaces the source's coordinate space by the default raw one in natural units, then takes
// "datum=", "projection=" and "cstype=" from its labels.
void space_from_labels(KSMProjectgridlayerinputinfo *source);
// Writes the extents of points spanning the ranges: x grows from the first corner, and y grows
// from it too in a raw space, otherwise falls.
void store_extents(KSMProjectgridlayerinputinfo *source, double xmin, double ymin, double xmax,
                   double ymax);

// The smallest and largest x and y of the points added.
struct Bounds {
    bool any = false;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    void add(double x, double y);
};
inline void store_extents(KSMProjectgridlayerinputinfo *source, const Bounds &b) {
    store_extents(source, b.xmin, b.ymin, b.xmax, b.ymax);
}

// GetExtractorInfo: fresh copies of the texts, version "1.0".
int describe_extractor(point_extractor *extractor, const char *description, const char *extension);
// OpenDataSource of the text formats: the source's file opened into its state (made when it has
// none).
int open_text_source(KSMProjectgridlayerinputinfo *source);
// Code 175 "File '<path>' is not in <format> format\n".
int not_in_format(const std::string &path, const char *format);
// The dataset header of the source's file when it is of the data type (2 raster, 3 vector), in
// natural units: 0, the lookup's error, or not_in_format with `format`.
int dataset_header(const KSMProjectgridlayerinputinfo *source, int32_t data_type,
                   const char *format, std::string &path, DatasetHeader *&header);

// Whether (x, y) lies in the window: between the first and the second corner's x as given, and
// between the smaller and the larger corner y; a null window holds every point.
bool inside(const Extents *window, double x, double y);

// Fills the source's point array from index 0, growing it 10000 points at a time.
class PointArray {
  public:
    explicit PointArray(KSMProjectgridlayerinputinfo *source);
    // 0, or 175 "realloc failed" when the array cannot grow (the points so far stay).
    int add(double x, double y, double z);
    // Adds the point when it is in the window and not at the source's null height.
    int offer(const Extents *window, double x, double y, double z);
    // Records the count in the source.
    void finish();

  private:
    KSMProjectgridlayerinputinfo *source_;
    int32_t count_ = 0;
};

// The plug-in state of a source: the dialog's notification function and what the source has
// open (a text stream, or a dataset header with its line reader).
struct SourceState {
    PE_DataSourceNotify notify = nullptr;
    FILE *file = nullptr;
    DatasetHeader *header = nullptr;
    MmVDataset *reader = nullptr;
};

inline SourceState *state_of(const KSMProjectgridlayerinputinfo *source);
// The source's state, made when it has none: 0, or 11 when it cannot be made.
int ensure_state(KSMProjectgridlayerinputinfo *source, SourceState *&state);
// Closes what the state holds, frees it and clears the source's pointer; nothing open is fine.
void free_state(KSMProjectgridlayerinputinfo *source);

// Opens the source's "file=" for reading: 0, the lookup's error, or 1 with the file name.
int open_source_file(const KSMProjectgridlayerinputinfo *source, FILE *&file, std::string &path);

// Code 12 with the text for a missing source.
int no_source();

// The source's description replaced by `text`.
void set_description(KSMProjectgridlayerinputinfo *source, const std::string &text);
// The name of the file at `path`, then ", <caption>: <value>" when the source has the label.
std::string name_with_label(const KSMProjectgridlayerinputinfo *source, const std::string &path,
                            const char *label, const char *caption);
// The source's coordinate space replaced by a copy of the header's.
void take_coordspace(KSMProjectgridlayerinputinfo *source, const DatasetHeader *header);
// CheckIsValidDataSource of the dataset formats: whether the source's file is a dataset of the
// data type (see dataset_header).
int check_dataset_source(const KSMProjectgridlayerinputinfo *source, int32_t data_type,
                         const char *format);
// ReadDataSource's check of a text source: 0 and its state with the file open, no_source, or the
// internal error that it has not been opened.
int opened_text_state(const KSMProjectgridlayerinputinfo *source, SourceState *&state);

} // namespace point_extractors

#include "kestrum/rectify/gridproject.h"

inline point_extractors::SourceState *
point_extractors::state_of(const KSMProjectgridlayerinputinfo *source) {
    return static_cast<SourceState *>(source->private_state);
}

// The entry points that every extractor whose state is a SourceState shares: CloseDataSource
// frees the state (free_state); OpenDataSource of a text format as well (open_text_source) with
// KSM_TEXT_EXTRACTOR_ENTRY_POINTS. Written inside the extractor's extern "C" block.
#define KSM_STATE_EXTRACTOR_CLOSE()                                                                \
    int CloseDataSource(KSMProjectgridlayerinputinfo *source) {                                    \
        if (source != nullptr)                                                                     \
            point_extractors::free_state(source);                                                  \
        return 0;                                                                                  \
    }
#define KSM_TEXT_EXTRACTOR_ENTRY_POINTS()                                                          \
    int OpenDataSource(KSMProjectgridlayerinputinfo *source) {                                     \
        return point_extractors::open_text_source(source);                                         \
    }                                                                                              \
    KSM_STATE_EXTRACTOR_CLOSE()
