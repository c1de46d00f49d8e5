#pragma once
// GeoQuest MapView ASCII grids as imp_mapview reads them: fixed-layout header records (grid size,
// units, extent, origin and azimuth, horizon and title), then records of up to eight values in
// 15-character fields, rows from the southern edge upward.

#include <cstdio>
#include <string>

namespace kestrum::imp {

constexpr int kMapviewRecord = 256; // 255 characters and the terminator

struct MapviewHeader {
    char type = 0;
    int z_units = 0, xy_units = 0;
    int columns = 0, rows = 0;
    double cell_width = 0, cell_height = 0;
    double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
    double x_origin = 0, y_origin = 0, azimuth = 0;
    bool has_names = false;
    std::string horizon, title;
};

// The header records; false with the number of the record that is missing or unreadable.
bool read_mapview_header(FILE *in, MapviewHeader *header, int *bad_record);

// Values of the data records in order: records without a "." are passed over, and a record gives
// at most eight values.
class MapviewValues {
  public:
    explicit MapviewValues(FILE *in) : in_(in) {}
    // The next value; false at the end of the data.
    bool next(float *value);

  private:
    FILE *in_;
    char record_[kMapviewRecord] = {};
    int count_ = 0, used_ = 0;
};

struct MapviewZUnits {
    const char *text, *band, *units; // band and units null for an undefined code
};
MapviewZUnits mapview_z_units(int code);

int imp_mapview_main(int argc, char **argv);

} // namespace kestrum::imp
