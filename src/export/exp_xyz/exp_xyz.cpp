// exp_xyz: every cell of the window with its centre through the header's cell-to-coordinate
// conversion: eastings and northings, raw coordinates, or longitude and latitude in degrees (in
// radians under the radians role).

#include "exp_xyz.h"

#include "export_file.h"
#include "export_framework.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kestrum::exp {
namespace {

const char *kTitle = "----EXPORT XYZ: Input file Table of Contents-----\n";
const char *kRule = "---------------------------------------------\n";
constexpr double kRadians = 0.017453292519943295;

bool integral(double v) {
    return v == std::floor(v);
}

struct Role {
    bool nulls = false;
    bool radians = false;
};

// The value null cells are written with: the user's answer, or the header's null value.
double null_output(const ExportState &st) {
    if (st.gui)
        ix_set_selected_gui();
    char *answer = ix_get_string("Enter the Numeric Output Value for NullCells [0]");
    const double value = answer ? std::atof(answer) : st.header->rasterinfo.NullCellValue;
    safe_free(answer);
    return value;
}

bool write_failed(const ExportFile &out) {
    ix_error_text("%s: Error writing output file '%s'\n", progname, out.name().c_str());
    return false;
}

bool write_cells(ExportFile &out, ExportState &st, const Role &role) {
    const DatasetHeader *h = st.header;
    const int type = h->coordspace.coordinate_type;
    if (type != CoordSys_RAW && type != CoordSys_EN && type != CoordSys_LL)
        return true; // no coordinates to give: an empty file
    const bool ll = type == CoordSys_LL;
    const bool has_null = h->rasterinfo.null_value_set != 0;
    const double null = h->rasterinfo.NullCellValue;
    const double null_value = role.nulls ? null_output(st) : 0.0;
    // Longitude and latitude as the header holds them (radians), in degrees unless asked so.
    const double angle = ll && !role.radians ? 1.0 / kRadians : 1.0;
    FILE *f = out.stream();
    const bool written = export_each_band(
        st, "reading line %d\n", st.first_line,
        [] { ix_error_text("%s Error: Unable to read dataset: %s\n", progname, KSS_error_text()); },
        [&](int l, int, const unsigned char *cells) {
            for (int i = 0; i < st.cells; ++i) {
                if (st.verbose >= 2)
                    ix_verbose_text(", cell %d", i);
                const double value = export_cell_value(cells, i, st.cell_type);
                const bool is_null = has_null && value == null;
                if (is_null && !role.nulls)
                    continue;
                Dscoord c{};
                if (cvt_cell_to_coord(h, st.first_cell + i - 0.5, st.first_line + l - 0.5, &c) !=
                    0) {
                    ix_error_text("%s Error: Unable to read dataset: %s\n", progname,
                                  KSS_error_text());
                    return false;
                }
                const double x = c.x * angle, y = c.y * angle;
                const double z = is_null ? null_value : value;
                const char *fx = integral(x) ? " %.0f" : ll ? " %.8f" : " %f";
                const char *fy = integral(y) ? " %.0f" : ll ? " %.10f" : " %f";
                const char *fz = integral(z) ? " %.0f\n" : " %f\n";
                char format[32];
                std::snprintf(format, sizeof format, "%s %s %s", fx, fy, fz);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
                if (std::fprintf(f, format, x, y, z) < 0)
#pragma GCC diagnostic pop
                    return write_failed(out);
            }
            return true;
        });
    if (!written)
        return false;
    if (st.verbose >= 1)
        ix_verbose_text("\n");
    return true;
}

} // namespace

int exp_xyz_main(int argc, char **argv) {
    Role role;
    const char *name = argc > 0 && argv[0] ? argv[0] : "";
    role.nulls = std::strstr(name, "exp_xyznulls") != nullptr;
    role.radians = std::strstr(name, "exp_xyzrad") != nullptr;
    ExportState st;
    int rc = export_start(st, argc, argv, kTitle, kRule);
    if (rc >= 0)
        return rc;
    return export_to_file(
        st, [&](ExportFile &out) { return write_cells(out, st, role); },
        [](const ExportFile &out) { write_failed(out); });
}

} // namespace kestrum::exp
