// Finding and loading the datum change between two datums from the tables "datumcha",
// "bursawol", "smith", "nadwin32" and "ntv2".

#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/datum.h"
#include "kestrum/geo/tables.h"
#include "kestrum/platform/threads.h"

#include <cstring>
#include <string>

namespace {

void report_severe(const char *text) {
    gdt_combine_error(GDT_SEV_S, 0, text);
}

// Whether the table "datumcha" has the row of this key (keys of 20 characters or more never
// match).
bool has_change_row(const std::string &key) {
    if (key.size() >= GDB_NAME_SIZE)
        return false;
    return gdb_set_table("datumcha") == 0 && gdb_set_name_key(key.c_str()) == 0;
}

// On success out owns the opened grid list, which trn_db_datum_ch_free closes. Nothing is written
// to out before the list is open, so a failure leaves it as it was.
bool load_grid(const char *table, const std::string &key, const char *read_error,
               const char *open_error, int fixed_coeffs, GdtDatumChange *out) {
    char control[GDB_LINE_SIZE] = {};
    if (gdb_set_table(table) != 0 || gdb_set_name_key(key.c_str()) != 0 ||
        gdb_load("control_file", "s", control) != 0) {
        report_severe(read_error);
        return false;
    }
    GridFileList *list = grid_access_init(control);
    if (!list) {
        report_severe(open_error);
        return false;
    }
    out->method = GDT_DATUM_GRID;
    out->change = gdt_grid_gd_to_gd;
    out->grid.grids = list;
    out->grid.direction = GDT_GRID_FORWARD;
    // A non-zero count is taken as given, as for NTv2 with 2; with 0 the grid itself is asked.
    if (fixed_coeffs) {
        out->grid.num_coeffs = fixed_coeffs;
    } else {
        // The count is inquired without naming a list, so this one has to be made current first.
        grid_access_set_current_id(list);
        out->grid.num_coeffs = grid_access_inq_num_coeffs();
    }
    return true;
}

// Loads the change of one "datumcha" row.
bool load_row(const std::string &key, GdtDatumChange *out) {
    char type[GDB_LINE_SIZE] = {};
    if (gdb_set_table("datumcha") != 0 || gdb_set_name_key(key.c_str()) != 0 ||
        gdb_load("change_type", "s", type) != 0) {
        report_severe("error reading datum change type");
        return false;
    }
    // Types are recognised by their beginning, so further text after the word is ignored. The same
    // key then selects the row in the table belonging to the type.
    if (std::strncmp(type, "bursawol", 8) == 0) {
        static const char *const columns[7] = {"translation_x", "translation_y", "translation_z",
                                               "rotation_x",    "rotation_y",    "rotation_z",
                                               "scale_change"};
        double v[7];
        bool ok = gdb_set_table("bursawol") == 0 && gdb_set_name_key(key.c_str()) == 0;
        for (int i = 0; ok && i < 7; ++i)
            ok = gdb_load(columns[i], "d", &v[i]) == 0;
        if (!ok) {
            report_severe("error reading datum change (Bursa-Wolfe record)");
            return false;
        }
        out->method = GDT_DATUM_BURSA_WOLF;
        out->change = gdt_bw_gd_to_gd;
        // The scale change is stored in parts per million: 2.5 becomes the factor 1.0000025.
        out->bw = {GDT_BW_FULL, v[0], v[1], v[2], v[3], v[4], v[5], 1.0 + v[6] * 1e-6};
        return true;
    }
    if (std::strncmp(type, "smith", 5) == 0)
        return load_grid("smith", key, "error reading datum change (Smith record)",
                         "error opening grid/datum change file (Smith)", 0, out);
    if (std::strncmp(type, "nadcon", 6) == 0)
        return load_grid("nadwin32", key, "error reading datum change (NADCON record)",
                         "error opening grid/datum change file (NADCON)", 0, out);
    if (std::strncmp(type, "ntv2", 4) == 0)
        return load_grid("ntv2", key, "error reading datum change (NTv2 record)",
                         "error opening grid/datum change file (ntv2)", 2, out);
    report_severe("Unknown datum change type");
    return false;
}

} // namespace

extern "C" {

// The structure is cleared after closing, so a second call finds no grid and does nothing.
void trn_db_datum_ch_free(GdtDatumChange *change) {
    if (change->method == GDT_DATUM_GRID && change->grid.grids)
        grid_access_close(change->grid.grids);
    *change = GdtDatumChange{};
}

int trn_db_datum_ch_load(const char *source, const char *target, GdtDatumChange *out) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    *out = GdtDatumChange{};
    // Equal names succeed with an empty change. As out has just been overwritten, a change loaded
    // into it earlier must be freed before this call.
    if (std::strcmp(source, target) == 0)
        return 0;
    // A datum whose name starts with "USC" on either side gets an identity change, without
    // consulting the tables.
    if (std::strncmp(source, "USC", 3) == 0 || std::strncmp(target, "USC", 3) == 0) {
        out->method = GDT_DATUM_BURSA_WOLF;
        out->change = gdt_bw_gd_to_gd;
        out->bw = {GDT_BW_IDENTITY, 0, 0, 0, 0, 0, 0, 1.0};
        return 0;
    }
    const std::string s(source), t(target);
    // A row for the exact direction is preferred, then the reverse row, and the way through WGS84
    // comes last.
    if (has_change_row(s + ">" + t))
        return load_row(s + ">" + t, out) ? 0 : -1;
    if (has_change_row(t + ">" + s)) {
        if (!load_row(t + ">" + s, out))
            return -1;
        // A reversed Bursa-Wolf change has its parameters inverted, whereas a grid stays as loaded
        // and is only marked to be applied backwards.
        if (out->method == GDT_DATUM_BURSA_WOLF)
            gdt_bw_invert(&out->bw, &out->bw);
        else
            out->grid.direction = GDT_GRID_INVERSE;
        return 0;
    }
    const std::string sw = s + ">WGS84", tw = t + ">WGS84";
    if (has_change_row(sw) && has_change_row(tw)) {
        GdtDatumChange first{}, second{};
        // Only two Bursa-Wolf changes can be merged into one set of parameters, so a grid on
        // either leg fails here.
        const bool ok = load_row(sw, &first) && load_row(tw, &second) &&
                        first.method == GDT_DATUM_BURSA_WOLF &&
                        second.method == GDT_DATUM_BURSA_WOLF;
        if (!ok) {
            // Either leg may have opened a grid before the test failed; freeing a leg that was not
            // loaded does no harm.
            trn_db_datum_ch_free(&first);
            trn_db_datum_ch_free(&second);
            gdt_combine_error(GDT_SEV_S, 0, "No datum change exists");
            return -1;
        }
        // The second row leads from the target to WGS84, so it is inverted before being chained
        // after the first, giving source to WGS84 to target.
        gdt_bw_invert(&second.bw, &second.bw);
        out->method = GDT_DATUM_BURSA_WOLF;
        out->change = gdt_bw_gd_to_gd;
        gdt_bw_combine(&first.bw, &second.bw, &out->bw);
        return 0;
    }
    gdt_combine_error(GDT_SEV_S, 0, "No Datum change exists");
    return -1;
}

} // extern "C"
