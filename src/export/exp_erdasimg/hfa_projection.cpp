// Projection and map information of an IMAGINE export, from the dataset's coordinate space, the
// projection tables and the cell-to-coordinate conversion of its header.

#include "hfa_projection.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/geo/tables.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/dshdr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <strings.h>

namespace kestrum::exp {
namespace {

constexpr double kDegrees = 180.0 / M_PI;

// One text and real field of a row of a geodetic table, under the table reader's lock.
struct TableRow {
    bool select(const char *table, const char *key) {
        return gdb_set_table(table) == 0 && gdb_set_name_key(key) == 0;
    }
    std::string text(const char *column) {
        char value[GDB_LINE_SIZE] = "";
        return gdb_load(column, "s", value) == 0 ? value : "";
    }
    double real(const char *column) {
        double value = 0;
        gdb_load(column, "d", &value);
        return value;
    }
};

std::string gdt_file(const char *table) {
    const char *path = gdb_path();
    return std::string(path ? path : "") + table + ".dat";
}

// The ellipsoid of the datum: its name and constants.
bool spheroid_of_datum(const char *datum, HfaMapInfo *map) {
    TableRow row;
    if (!row.select("datum", datum)) {
        ix_error_text(
            "Couldn't find projection %s\n",
            ("\"" + std::string(datum) + "\" in file \"" + gdt_file("datum") + "\"").c_str());
        return false;
    }
    map->spheroid = row.text("spheroid_name");
    if (!row.select("datum_sp", datum)) {
        ix_error_text(
            "Couldn't find projection %s\n",
            ("\"" + std::string(datum) + "\" in file \"" + gdt_file("datum_sp") + "\"").c_str());
        return false;
    }
    const double a = row.real("radius");
    const double e = row.real("eccentricity");
    map->a = a;
    map->e_squared = e * e;
    map->b = a * std::sqrt(1.0 - e * e);
    map->radius = (2.0 * map->a + map->b) / 3.0;
    return true;
}

// The projection's number, zone and parameters; false after the message for a table or name
// that is missing. A projection of another type leaves map->present false.
bool projection_parameters(const char *name, HfaMapInfo *map) {
    TableRow row;
    if (gdb_set_table("project") != 0) {
        ix_error_text("Couldn't open GDT file \"%s\"\n", gdt_file("project").c_str());
        return false;
    }
    if (!row.select("project", name)) {
        ix_error_text("Couldn't find projection \"%s\" in project.dat\n", name);
        return false;
    }
    const std::string type = row.text("type");
    if (type != "utm" && type != "tranmerc")
        return true;
    if (gdb_set_table(type.c_str()) != 0) {
        ix_error_text("Couldn't open GDT file \"%s\"\n", gdt_file(type.c_str()).c_str());
        return false;
    }
    if (!row.select(type.c_str(), name)) {
        ix_error_text(
            "Couldn't find projection %s\n",
            ("\"" + std::string(name) + "\" in file \"" + gdt_file(type.c_str()) + "\"").c_str());
        return false;
    }
    map->present = true;
    if (type == "utm") {
        map->number = 1;
        map->projection = "UTM";
        map->zone = static_cast<int32_t>(row.real("zone"));
        map->params[3] = row.text("hemisphere") == "S" ? -1.0 : 1.0;
    } else {
        map->number = 9;
        map->projection = "Transverse Mercator";
        map->params[2] = row.real("scale_factor");
        map->params[4] = row.real("centre_merid");
        map->params[5] = row.real("centre_lat");
        map->params[6] = row.real("false_east");
        map->params[7] = row.real("false_north");
    }
    return true;
}

} // namespace

int hfa_projection(const DatasetHeader *header, int first_line, int last_line, int first_cell,
                   int last_cell, HfaMapInfo *map) {
    *map = HfaMapInfo{};
    const CoordSpace &space = header->coordspace;
    const char *projection = space.projection ? space.projection : "RAW";
    if (strcasecmp(projection, "RAW") == 0)
        return 0;
    if (!std::getenv("KESTRUM") && !std::getenv("GDT_DATA_PATH")) {
        ix_error_text("%s not defined in current environment\n", "KESTRUM");
        return 1;
    }
    const bool geodetic = strcasecmp(projection, "GEODETIC") == 0;
    {
        kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
        if (geodetic) {
            map->present = true;
            map->projection = "Geographic";
        } else if (!projection_parameters(projection, map)) {
            return 1;
        }
        if (!map->present)
            return 0;
        if (!spheroid_of_datum(space.datum ? space.datum : "", map))
            return 1;
    }
    // Cell centres of the window in the units of the file: metres, or degrees for geographic
    // data (whose LL coordinates the header holds in radians).
    auto centre = [&](double cell_x, double cell_y, double *x, double *y) {
        Dscoord c{};
        int rc = geodetic ? cvt_cell_to_coord(header, cell_x, cell_y, &c)
                          : cvt_cell_to_nonLL_coord(header, cell_x, cell_y, &c);
        if (geodetic && space.coordinate_type == CoordSys_LL) {
            c.x *= kDegrees;
            c.y *= kDegrees;
        }
        *x = c.x;
        *y = c.y;
        return rc == 0;
    };
    // The map information holds no rotation: the cells keep their size (the length of a step
    // along a line and down a column), the first cell's outer corner stays where it is, and the
    // grid runs east and south from it.
    const double cx = first_cell - 0.5, cy = first_line - 0.5;
    double x0 = 0, y0 = 0, xa = 0, ya = 0, xd = 0, yd = 0, corner_x = 0, corner_y = 0;
    if (!centre(cx, cy, &x0, &y0) || !centre(cx + 1.0, cy, &xa, &ya) ||
        !centre(cx, cy + 1.0, &xd, &yd) || !centre(cx - 0.5, cy - 0.5, &corner_x, &corner_y)) {
        ix_error_text("%s\n", "Unable to convert the dataset's cells to coordinates");
        return 1;
    }
    map->cell_width = std::hypot(xa - x0, ya - y0);
    map->cell_height = std::hypot(xd - x0, yd - y0);
    const double affine[6] = {x0, xa - x0, xd - x0, y0, ya - y0, yd - y0};
    std::copy(affine, affine + 6, map->affine);
    // Turned when a step along a line moves north or south, or a step down a column east or
    // west, by more than a millionth of a cell.
    map->turned =
        std::fabs(ya - y0) > 1e-6 * map->cell_width || std::fabs(xd - x0) > 1e-6 * map->cell_height;
    map->upper_left_x = corner_x + 0.5 * map->cell_width;
    map->upper_left_y = corner_y - 0.5 * map->cell_height;
    map->lower_right_x = map->upper_left_x + (last_cell - first_cell) * map->cell_width;
    map->lower_right_y = map->upper_left_y - (last_line - first_line) * map->cell_height;
    map->units = geodetic ? "dd" : "meters";
    return 0;
}

} // namespace kestrum::exp
