#pragma once
// The cell profile's records and the parts of it that need no window: the eight signature slots,
// sensor wavelengths and reference spectra, and the geometry of the profile plot (value range,
// scales, curves and ticks) in the plot's pixels, y up from its bottom-left corner.
#include "kestrum/engine/rlseg.h"

#include <cstdint>
#include <string>
#include <vector>

struct DatasetHeader;
struct RasterHandle;
struct vcolor;
struct vtoggle;

struct SignatureStruct {
    std::vector<double> values; // per band: the sum of the samples; empty until a reading sizes it
    int count = 0;
    vtoggle *item = nullptr;
    const vcolor *colour = nullptr;
};

// The stored value range is "unset" while ymin is the largest double and ymax the lowest.
struct ProfileStruct {
    int nbands = 0;
    int average = 0;
    double ymin, ymax;
    SignatureStruct *current;
    SignatureStruct slots[8];
    int text_height = 0;
    ProfileStruct();
    // A copy's current slot is its own slot of the same number.
    ProfileStruct(const ProfileStruct &other);
    ProfileStruct &operator=(const ProfileStruct &other);
};

// Adds one reading of every band (band values as numbers) to the current slot: a new band count
// resets every slot and the value range; with averaging on a slot that holds samples sums the
// reading into them, otherwise the reading replaces them. A null reading (values null) only
// resets for a new band count.
void profile_slot_add(ProfileStruct *profile, const double *values, int nbands);

// A dataset open for cell reads: every band of one cell at a time, through the core library's
// point reads and their list of recent cells.
struct ProfileReader {
    RasterHandle *handle = nullptr; // owned
    int cell_type = 0;
    int bands = 0;
    std::vector<unsigned char> cells; // one cell per band
    std::vector<void *> buffers;      // into cells
    RlsegLineFn null_test = nullptr;  // null: no value is null
    unsigned char null_value[8] = {};
};
// 0, or the core library's error code (the reader is then closed).
int profile_reader_open(ProfileReader *reader, DatasetHeader *header);
void profile_reader_close(ProfileReader *reader);
// Reads a cell (outside the dataset: the header's null value) into the buffers; 0 or the error.
int profile_reader_read(ProfileReader *reader, int32_t line, int32_t cell, uint8_t *cell_null);
bool profile_reader_is_null(const ProfileReader &reader, int band);
double profile_reader_value(const ProfileReader &reader, int band);

struct ReferencePoint {
    double x, y;
};

struct RefSpectrumStruct {
    std::string file_name;
    int use = 0;
    int gain = 100; // percent
    int offset = 0;
    const vcolor *colour = nullptr;
    std::vector<ReferencePoint> points; // in file order
};

struct WavelengthTable {
    std::vector<double> wavelength; // one per band of the sensor header, in band order
};

// One line of a reference-spectrum file: 1 and the point when it gives one. Numbers are read in
// the C locale.
int profile_parse_reference_line(const char *line, double *x, double *y);
// Reads a reference-spectrum file into the spectrum: 1 when it gave at least one point. An empty
// name leaves the spectrum as it was; otherwise its points are replaced (by none when the file
// cannot be opened).
int profile_read_reference_file(RefSpectrumStruct *spectrum, const char *file_name);
// The wavelengths of a sensor header, band by band: the number at the start of each band's
// BandId Value. False, leaving the table alone, when a Value is set but does not begin with a
// decimal digit. A band without a Value has no wavelength (not a number) and is not plotted.
bool profile_wavelengths_from_header(const DatasetHeader *header, WavelengthTable *table);

// The step between ticks on an axis spanning `range`: a power of ten, a quarter of one when fewer
// than three steps fit.
double profile_tick_step(double range);

struct PlotPixel {
    int x, y;
};
struct PlotCurve {
    int index; // slot 1 to 8, or spectrum 1 to 5
    const vcolor *colour;
    int width;
    std::vector<PlotPixel> points;
    std::vector<int> bands;     // the 0-based band of each point (slots only)
    std::vector<double> values; // the value of each point
};
struct PlotTick {
    double value;
    int at;     // pixel along the axis
    bool label; // whether the value is written beside it
};
struct PlotGeometry {
    bool drawn = false; // false: the plot draws nothing at all
    int width = 0, height = 0;
    double xlo = 0, xhi = 0, xscale = 0, yscale = 0, ymin = 0, ymax = 0;
    double xstep = 0, ystep = 0;
    bool wavelengths = false;
    std::vector<PlotCurve> slots;   // in slot order
    std::vector<PlotCurve> spectra; // in spectrum order
    const vcolor *axis_colour = nullptr;
    std::vector<PlotTick> xticks, yticks;
    bool single_band_tick = false;
};

struct ProfileSettings {
    std::string wavelength_file;
    int use_wavelengths = 0;
    WavelengthTable table;
    RefSpectrumStruct spectra[5];
};

// The geometry of the plot on a view of view_w x view_h pixels; updates the stored value range
// of the profile (it grows at once and shrinks only when the data fill less than 49 % of it).
PlotGeometry profile_plot_compute(ProfileStruct *profile, const ProfileSettings &settings,
                                  int view_w, int view_h);
// A pixel coordinate of a computed position, truncated toward zero and kept in a range that
// drawing can take.
int profile_pixel(double v);
