#pragma once
// The tables that carry GeoTIFF codes: EPSG projected coordinate systems with the projection and
// datum names of the geodetic tables, geographic coordinate systems by datum name, and the
// projection type of each GeoTIFF coordinate transformation. All are searched from the top, the
// first match winning.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace geotiff_tables {

struct PcsRow {
    int32_t code;
    std::string projection, datum; // empty: the geodetic tables have no name for it
};

struct GcsRow {
    int32_t code;
    const char *datum;
};

// The projected systems of the three tables, in search order.
const std::vector<PcsRow> &pcs_rows();
const PcsRow *pcs_by_code(int32_t code);
// The first code whose projection and datum equal the names (any case); -1 when none.
int32_t pcs_code(const char *projection, const char *datum);

// Geographic systems and datum codes with a datum of the geodetic tables, codes rising.
const GcsRow *gcs_rows(size_t *count);
const char *gcs_datum(int32_t code); // null when none
int32_t gcs_code(const char *datum); // the first code of the datum (any case); -1 when none

// The projection type key of a ProjCoordTransGeoKey value, or null.
const char *coord_trans_type(int32_t code);

} // namespace geotiff_tables
