// real_examples: writes the installation's real example datasets from GeoTIFF files that GDAL
// reads (the Landsat 7 ETM+ subset and the DEM over Olinda, UTM zone 25 south):
//   real_examples STARS_DIR EXAMPLES_DIR
// gives EXAMPLES_DIR/olinda_etm.kss (six 8-bit bands) and olinda_dem.kss (32-bit real heights),
// each header beside its data file, the cells in the order GDAL reads them, band-interleaved by
// line.
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using kestrum::text::set_out;

struct Source {
    const char *file;        // in STARS_DIR
    const char *name;        // of the dataset, without ".kss"
    const char *description; // of the dataset
    GDALDataType gdal_type;  // the cells as read
    int32_t cell_type;       // and as written
    std::vector<const char *> bands;
};

// The image's UTM zone 25 south (datum SIRGAS 2000, which WGS84 matches to well under a cell).
bool in_utm_25_south(GDALDatasetH ds) {
    OGRSpatialReferenceH srs = OSRNewSpatialReference(GDALGetProjectionRef(ds));
    int north = 1;
    const int zone = srs ? OSRGetUTMZone(srs, &north) : 0;
    OSRDestroySpatialReference(srs);
    return zone == 25 && !north;
}

bool convert(const std::string &stars, const std::string &examples, const Source &s) {
    const std::string in = stars + "/" + s.file;
    GDALDatasetH ds = GDALOpen(in.c_str(), GA_ReadOnly);
    if (!ds) {
        fprintf(stderr, "real_examples: cannot read %s\n", in.c_str());
        return false;
    }
    double gt[6];
    const int cells = GDALGetRasterXSize(ds), lines = GDALGetRasterYSize(ds);
    const int bands = GDALGetRasterCount(ds);
    bool ok = GDALGetGeoTransform(ds, gt) == CE_None && gt[2] == 0 && gt[4] == 0 &&
              in_utm_25_south(ds) && bands == static_cast<int>(s.bands.size());
    if (!ok)
        fprintf(stderr, "real_examples: %s is not the north-up UTM 25 south image of %zu bands\n",
                in.c_str(), s.bands.size());
    const std::string data = examples + "/" + s.name, header_path = data + ".kss";
    DatasetHeader *h = nullptr;
    if (ok && df_raster_dshdr(&h, data.c_str(), cells, lines, bands, s.cell_type) == 0) {
        set_out(&h->Description, s.description);
        set_out(&h->SourceDataset, s.file);
        set_out(&h->coordspace.datum, "WGS84");
        set_out(&h->coordspace.projection, "SUTM25");
        set_out(&h->coordspace.units, "METERS");
        h->coordspace.coordinate_type = CoordSys_EN;
        RasterInfo &ri = h->rasterinfo;
        ri.cellinfo.Xdimension = gt[1];
        ri.cellinfo.Ydimension = -gt[5];
        ri.RegistrationCoord.x = gt[0];
        ri.RegistrationCoord.y = gt[3];
        for (int b = 0; b < bands; ++b)
            set_out(&ri.bandids[b].Value, s.bands[static_cast<size_t>(b)]);
        int has_null = 0;
        const double null = GDALGetRasterNoDataValue(GDALGetRasterBand(ds, 1), &has_null);
        if (has_null) {
            ri.null_value_set = 1;
            ri.NullCellValue = null;
        }
        // Band-interleaved by line: each line holds every band in turn.
        const int size = GDALGetDataTypeSizeBytes(s.gdal_type);
        std::vector<unsigned char> line(static_cast<size_t>(cells) * bands * size);
        FILE *out = fopen(data.c_str(), "wb");
        ok = out != nullptr;
        for (int y = 0; ok && y < lines; ++y)
            ok = GDALDatasetRasterIO(ds, GF_Read, 0, y, cells, 1, line.data(), cells, 1,
                                     s.gdal_type, bands, nullptr, size, cells * size * bands,
                                     cells * size) == CE_None &&
                 fwrite(line.data(), 1, line.size(), out) == line.size();
        ok = out && fclose(out) == 0 && ok;
        if (!ok)
            fprintf(stderr, "real_examples: cannot write %s\n", data.c_str());
        else if (ep_dshdr(h, header_path.c_str()) != 0) {
            fprintf(stderr, "real_examples: cannot write %s: %s\n", header_path.c_str(),
                    KSS_error_text());
            ok = false;
        }
        ef_dshdr(h);
    } else if (ok) {
        fprintf(stderr, "real_examples: %s\n", KSS_error_text());
        ok = false;
    }
    GDALClose(ds);
    if (ok)
        printf("%s: %d x %d cells of %g m, %d band%s\n", header_path.c_str(), cells, lines, gt[1],
               bands, bands == 1 ? "" : "s");
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: real_examples STARS_DIR EXAMPLES_DIR\n");
        return 2;
    }
    GDALAllRegister();
    const Source sources[] = {
        {"L7_ETMs.tif",
         "olinda_etm",
         "Landsat 7 ETM+ over Olinda, Brazil: blue, green, red, near and two middle infrared",
         GDT_Byte,
         CellType_Unsigned8BitInteger,
         {"blue", "green", "red", "nir", "swir1", "swir2"}},
        {"olinda_dem_utm25s.tif",
         "olinda_dem",
         "Elevation over Olinda, Brazil (metres)",
         GDT_Float32,
         CellType_IEEE4ByteReal,
         {"elevation"}},
    };
    bool ok = true;
    for (const Source &s : sources)
        ok = convert(argv[1], argv[2], s) && ok;
    return ok ? 0 : 1;
}
