// dl_rescale: places an 8.5 x 11 inch PostScript page on the dataset's rectangle of the canvas.
// Run as ksminit_kss_no_ll it takes a latitude/longitude dataset in easting/northing.
// The parameter string names the dataset header; the page is the file of the same name without
// its four-character extension, copied into the output after the translation and scale.
#include "dlinks/dlink_common.h"
#include "dlinks/ps_file.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/dshdr.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    static const std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : "dl_rescale";
    progname = name.c_str();
    if (argc != dlinks::kLinkArgc) {
        std::fprintf(stderr, "Wrong number of arguments, expected %d, received %d.\n",
                     dlinks::kLinkArgc, argc);
        return 1;
    }
    std::vector<std::string> a;
    for (int i = 0; i < argc; ++i)
        a.push_back(dlinks::strip_quotes(argv[i]));
    CoordSpace space{};
    space.datum = a[2].data();
    space.projection = a[3].data();
    space.units = a[5].data();
    space.coordinate_type = dlinks::same_word(a[4], "EN")   ? CoordSys_EN
                            : dlinks::same_word(a[4], "LL") ? CoordSys_LL
                                                            : CoordSys_RAW;
    space.rotation = std::strtod(a[6].c_str(), nullptr);
    space.unit_factor =
        space.coordinate_type == CoordSys_EN
            ? get_meter_factor_from_datum_proj(space.datum, space.projection, space.units)
            : 1.0;
    const double tlx = std::strtod(a[7].c_str(), nullptr), tly = std::strtod(a[8].c_str(), nullptr);
    const double brx = std::strtod(a[9].c_str(), nullptr),
                 bry = std::strtod(a[10].c_str(), nullptr);
    const double W = std::strtod(a[11].c_str(), nullptr), H = std::strtod(a[12].c_str(), nullptr);
    DatasetHeader *h = nullptr;
    if (eg_dshdr(&h, a[15].c_str()) != 0) {
        std::fprintf(stderr, "%s\n", KSS_error_text());
        return 1;
    }
    // Run as ksminit_kss_no_ll, a latitude/longitude dataset is taken in easting/northing.
    if (dlinks::role_of(argv[0]) == "ksminit_kss_no_ll" &&
        h->coordspace.coordinate_type == CoordSys_LL) {
        CoordSpace en = h->coordspace;
        en.coordinate_type = CoordSys_EN;
        en.unit_factor = get_meter_factor_from_datum_proj(en.datum, en.projection, en.units);
        Dscoord *points[2] = {&h->rasterinfo.RegistrationCoord, nullptr};
        if (h->DataType != DataType_Raster) {
            points[0] = &h->vectorinfo.extents.TopLeftCorner;
            points[1] = &h->vectorinfo.extents.BottomRightCorner;
        }
        for (Dscoord *p : points) {
            Dscoord out{};
            if (p != nullptr && cvt_any_coord_to_coord(&h->coordspace, p, &en, &out) != 0) {
                std::fprintf(stderr, "%s\n", KSS_error_text());
                ef_dshdr(h);
                return 1;
            }
            if (p != nullptr)
                *p = out;
        }
        h->coordspace.coordinate_type = CoordSys_EN;
        h->coordspace.unit_factor = en.unit_factor;
    }
    Dscoord tl{}, br{};
    int rc = 0;
    if (h->DataType == DataType_Raster) {
        rc = cvt_cell_to_any_coord(h, 0, 0, &space, &tl) ||
             cvt_cell_to_any_coord(h, h->rasterinfo.NrOfCellsPerLine, h->rasterinfo.NrOfLines,
                                   &space, &br);
    } else if (space.rotation != 0) {
        // The extents' rectangle turned to the given rotation.
        const double r = space.rotation, sn = std::sin(r), cs = std::cos(r);
        double cx = 0, cy = 0;
        rc = cvt_coord_to_cell(h, &h->vectorinfo.extents.BottomRightCorner, &cx, &cy);
        h->coordspace.rotation = r;
        rc = rc || cvt_cell_to_any_coord(h, cx * sn * sn, -cx * sn * cs, &space, &tl) ||
             cvt_cell_to_any_coord(h, cx - cx * sn * sn, cx * sn * cs + cy, &space, &br);
    } else {
        rc = cvt_any_coord_to_coord(&h->coordspace, &h->vectorinfo.extents.TopLeftCorner, &space,
                                    &tl) ||
             cvt_any_coord_to_coord(&h->coordspace, &h->vectorinfo.extents.BottomRightCorner,
                                    &space, &br);
    }
    ef_dshdr(h);
    if (rc != 0 || brx == tlx || tly == bry) {
        std::fprintf(stderr, "%s\n", rc != 0 ? KSS_error_text() : "The corners must differ");
        return 1;
    }
    const double x0 = (tl.x - tlx) * W / (brx - tlx), x1 = (br.x - tlx) * W / (brx - tlx);
    const double y0 = (tly - tl.y) * H / (tly - bry), y1 = (tly - br.y) * H / (tly - bry);
    const std::string page = a[15].size() > 4 ? a[15].substr(0, a[15].size() - 4) : a[15];
    FILE *in = std::fopen(page.c_str(), "re");
    if (in == nullptr) {
        std::fprintf(stderr, "%s: Could not open the page file %s\n", name.c_str(), page.c_str());
        return 1;
    }
    std::printf("%%!\n%% Input page size of %f inches wide x %f inches high\n"
                "%% has been rescaled for the file %s\n",
                8.5, 11.0, dlinks::comment_text(page).c_str());
    std::printf(" %f %f translate\t%% translate origin\n", x0, H - y1);
    std::printf("%f %f 72 mul div ", x1 - x0, 8.5);
    std::printf("%f %f 72 mul div ", y1 - y0, 11.0);
    std::printf(" scale\t%% scale page to fit dataset extents\n");
    char piece[4096];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, in)) > 0)
        std::fwrite(piece, 1, n, stdout);
    std::fclose(in);
    std::printf("\n");
    return std::fflush(stdout) == 0 ? 0 : 1;
}
