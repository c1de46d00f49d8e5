// Writes the table of EPSG codes with the geodetic tables' names that the compression libraries'
// look-ups read (GDT_DATA/epsg_names.dat), from the GeoTIFF key tables, so that GeoTIFFs read
// through GDAL and through the TIFF reader get the same names. Projected systems first, in the
// order in which they are searched, then the geographic systems as "GEODETIC".

#include "geotiff_tables.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    FILE *out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "epsg,projection,datum\n");
    std::fprintf(out, "# EPSG codes of projected and geographic coordinate systems with the names "
                      "of these tables, searched from the top; empty: no name (LOCAL, WGS84)\n");
    for (const geotiff_tables::PcsRow &r : geotiff_tables::pcs_rows())
        std::fprintf(out, "%d,%s,%s\n", int(r.code), r.projection.c_str(), r.datum.c_str());
    size_t count = 0;
    const geotiff_tables::GcsRow *rows = geotiff_tables::gcs_rows(&count);
    for (size_t i = 0; i < count; ++i)
        std::fprintf(out, "%d,GEODETIC,%s\n", int(rows[i].code), rows[i].datum);
    return std::fclose(out) == 0 ? 0 : 1;
}
