// Coordinate systems of the geodetic library: built from the datum, projection and parameter
// tables, shared when locked and identical, inquired and modified through attribute sets.

#include "angles.h"
#include "geo_internal.h"
#include "kestrum/geo/tables.h"
#include "kestrum/platform/environment.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace kestrum::geo {
namespace {

// The one instance holds all state of the library. A system's id is its index in systems, and
// requested_units runs parallel to it, so both must be set and cleared together. The walk fields
// are shared by all callers, so two walks of the same kind cannot be interleaved.
struct Library {
    bool initialised = false;
    CoordSys *systems[GDT_MAX_COORD_SYS + 1] = {}; // index 0 unused
    // The unit text each system was requested with, for sharing by gdt_crelock_coord_sys.
    std::string requested_units[GDT_MAX_COORD_SYS + 1];
    struct_desc *units = nullptr;
    struct_desc *aoi = nullptr;
    struct_desc *resolution = nullptr;
    struct_desc *datum = nullptr;
    struct_desc *projection = nullptr; // name and metre factor; the parameters follow
    // True once an attribute walk has left the header attributes and moved on to the parameters of
    // the base projection.
    bool projection_walk_in_params = false;
    bool projection_walk_skips_hidden = false;
    bool modification_warned = false;
    // The id gdt_next_coord_sys returned last, and below it how many times in a row that id has
    // been returned.
    int next_walk_id = 0;
    int next_walk_repeat = 0;
};
Library lib;

void coordsys_report(int severity, int level, const char *text) {
    gdt_combine_error(severity, level, text);
}

// The destination must have room for GDT_NAME_SIZE characters. Longer text is cut but still
// terminated, and null is copied as an empty name.
void copy_name(char *dst, const char *src) {
    std::snprintf(dst, GDT_NAME_SIZE, "%s", src ? src : "");
}

// The linear units a projected system may be asked for, in any letter case: those of the
// metre-factor table, "meters" as the headers spell it, and "natural" or nothing for the
// projection's own. Whichever is asked for, the system reports the unit its metre factor names.
bool known_linear_unit(const char *name) {
    static const char *const names[] = {"",      "natural", "metres", "meters", "feet",
                                        "yards", "links",   "chains", "roods",  "Korvel Units"};
    for (const char *known : names)
        if (strcasecmp(name, known) == 0)
            return true;
    return false;
}

const char *unit_name_for_factor(double factor) {
    static const struct {
        double factor;
        const char *name;
    } units[] = {{1.0, "metres"},        {0.30479, "feet"},    {0.91439, "yards"},
                 {0.201167, "links"},    {20.01167, "chains"}, {3.7782, "roods"},
                 {375.0, "Korvel Units"}};
    for (const auto &u : units)
        if (std::fabs(u.factor - factor) <= 0.001)
            return u.name;
    return "????";
}

// Each set is begun only if the one before it was completed. lib.projection comes last, so a
// non-null value there proves that all five exist and lets later calls return at once.
bool build_attribute_sets() {
    if (lib.projection)
        return true;
    // The sets are described by the addresses of this template's fields, which is why a CoordSys
    // pointer can be passed with any of them to struct_inq, struct_mod and struct_dump.
    static CoordSys t;
    bool ok = struct_begin("units", &t) == 0;
    ok = ok && struct_add("horizontal_label", t.horizontal_unit, "s") == 0;
    ok = ok && struct_add("horizontal_factor", &t.horizontal_factor, "d") == 0;
    ok = ok && struct_add("vertical_label", t.vertical_unit, "s") == 0;
    ok = ok && struct_add("vertical_factor", &t.vertical_factor, "d") == 0;
    lib.units = ok ? struct_end() : nullptr;
    ok = lib.units && struct_begin("aoi", &t) == 0;
    // The array holds both x limits first and then both y limits, not corner by corner.
    ok = ok && struct_add("x0", &t.aoi[0], "d") == 0 && struct_add("x1", &t.aoi[1], "d") == 0;
    ok = ok && struct_add("y0", &t.aoi[2], "d") == 0 && struct_add("y1", &t.aoi[3], "d") == 0;
    lib.aoi = ok ? struct_end() : nullptr;
    ok = lib.aoi && struct_begin("resolution", &t) == 0;
    ok = ok && struct_add("resolution", &t.resolution, "d") == 0;
    lib.resolution = ok ? struct_end() : nullptr;
    ok = lib.resolution && struct_begin("datum", &t) == 0;
    ok = ok && struct_add("name", t.datum, "s") == 0;
    ok = ok && struct_add("radius", &t.radius, "d") == 0;
    ok = ok && struct_add("eccentricity", &t.eccentricity, "d") == 0;
    ok = ok && struct_add("metre_factor", &t.datum_metre_factor, "d") == 0;
    ok = ok && struct_add("prime_merid", &t.prime_meridian, "d") == 0;
    lib.datum = ok ? struct_end() : nullptr;
    ok = lib.datum && struct_begin("projection", &t) == 0;
    ok = ok && struct_add("name", t.projection, "s") == 0;
    ok = ok && struct_add("metre_factor", &t.projection_metre_factor, "d") == 0;
    lib.projection = ok ? struct_end() : nullptr;
    return lib.projection != nullptr;
}

// A system owns its parameter block and its USGS text, so two systems must not point to the same
// ones.
void free_system(CoordSys *cs) {
    if (!cs)
        return;
    safe_free(cs->block);
    safe_free(cs->usgs_text);
    delete cs;
}

// Runs on the first creation after start or reset. The flag is set last, so a failure at any step
// makes the next call start again from the top.
int init_library() {
    if (lib.initialised)
        return 0;
    for (int id = 1; id <= GDT_MAX_COORD_SYS; ++id) {
        free_system(lib.systems[id]);
        lib.systems[id] = nullptr;
        lib.requested_units[id].clear();
    }
    gdt_i_trans_reset();
    // The tables are only selected here, not read, so that a missing one is reported before any
    // system is built.
    for (const char *table : {"datum_sp", "project", "datumcha", "bursawol"}) {
        if (gdb_set_table(table) != 0) {
            coordsys_report(GDT_SEV_S, 0, "initialising the database");
            return -1;
        }
    }
    // The registry has to be emptied before gdt_base_install fills it, or the new entries would be
    // lost.
    if (!build_attribute_sets() || registry_reset() != 0) {
        coordsys_report(GDT_SEV_S, 0, "initialising the database");
        return -1;
    }
    if (gdt_base_install() != 0) {
        coordsys_report(GDT_SEV_S, 0, "installing base projections");
        return -1;
    }
    lib.initialised = true;
    return 0;
}

bool load_required(const char *column, const char *type, void *out) {
    return gdb_load(column, type, out) == 0;
}

int fail_load() {
    coordsys_report(GDT_SEV_S, 0, "(cs_db_load)");
    return -1;
}

int load_geodetic_units(CoordSys &cs) {
    // An empty unit and "natural" both mean degrees. Unlike the linear units, the names are
    // matched in lower case only. The factor is radians per unit: 90 degrees times pi/180 and 100
    // grads times pi/200 both give pi/2.
    if (cs.horizontal_unit[0] == '\0' || std::strcmp(cs.horizontal_unit, "natural") == 0)
        copy_name(cs.horizontal_unit, "degrees");
    if (std::strcmp(cs.horizontal_unit, "degrees") == 0)
        cs.horizontal_factor = kPi / 180;
    else if (std::strcmp(cs.horizontal_unit, "radians") == 0)
        cs.horizontal_factor = 1.0;
    else if (std::strcmp(cs.horizontal_unit, "grads") == 0)
        cs.horizontal_factor = kPi / 200;
    else {
        coordsys_report(GDT_SEV_P, 0, "Bad Angular unit");
        return -1;
    }
    return 0;
}

// Fills a system from the tables: datum, projection, base projection and its parameters.
int load_system(CoordSys &cs) {
    char text[GDB_LINE_SIZE];
    // Each gdb_load reads from the table and row selected last, so the selections and loads below
    // cannot be reordered freely.
    if (gdb_set_table("datum_sp") != 0)
        return fail_load();
    if (gdb_set_name_key(cs.datum) != 0) {
        std::snprintf(text, sizeof text, "Datum \"%s\" not found", cs.datum);
        coordsys_report(GDT_SEV_U, 0, text);
        return -1;
    }
    if (!load_required("radius", "d", &cs.radius) ||
        !load_required("eccentricity", "d", &cs.eccentricity) ||
        !load_required("metre_factor", "d", &cs.datum_metre_factor))
        return fail_load();
    char datum_meridian[GDB_LINE_SIZE] = "";
    // The meridian is optional, so a failed load is not an error. It is kept as text for the
    // comparison with the projection row further down.
    gdb_load("prime_merid", "s", datum_meridian);
    cs.prime_meridian = 0;

    // Geodetic and geocentric systems have no row in "project" and return before a parameter block
    // is made.
    if (std::strcmp(cs.projection, "GEODETIC") == 0) {
        cs.kind = kGeodetic;
        cs.base = kSpecialBase;
        return load_geodetic_units(cs);
    }
    if (std::strcmp(cs.projection, "GEOCENTRIC") == 0) {
        cs.kind = kGeocentric;
        cs.base = kSpecialBase;
        cs.horizontal_factor = 1.0;
        return 0;
    }

    cs.kind = kProjected;
    if (!known_linear_unit(cs.horizontal_unit)) {
        coordsys_report(GDT_SEV_P, 0, "Bad Linear unit");
        return -1;
    }
    // build shortens a "USGS ..." request to this bare name and keeps the full text in usgs_text.
    // Such a system reads no projection row; its parameters reach the block through init.
    const bool usgs = std::strcmp(cs.projection, "USGS") == 0;
    char type[GDB_LINE_SIZE] = "usgs";
    char param_key[GDB_LINE_SIZE];
    copy_name(param_key, cs.projection);
    double row_radius = 0, row_ecc = 0;
    char row_meridian[GDB_LINE_SIZE] = "";
    bool field = false;
    double field_params[4] = {0, 0, 0, 0}; // x offset, y offset, x xfact, x yfact
    double own_metre_factor = 1.0;         // a field projection's own, not its reference's
    if (usgs) {
        cs.projection_metre_factor = own_metre_factor;
    } else {
        if (gdb_set_table("project") != 0)
            return fail_load();
        if (gdb_set_name_key(cs.projection) != 0) {
            coordsys_report(GDT_SEV_U, 0, "Projection not found");
            return -1;
        }
        if (!load_required("type", "s", type) ||
            !load_required("metre_factor", "d", &cs.projection_metre_factor))
            return fail_load();
        // Saved now because a field projection overwrites projection_metre_factor with that of its
        // reference below.
        own_metre_factor = cs.projection_metre_factor;
        // A field projection is defined on top of a reference projection. Its own row gives the
        // offsets and factors, while type, metre factor and parameter key are replaced by those of
        // the reference, so that the block below is first built for the reference.
        if (std::strcmp(type, "field") == 0) {
            field = true;
            char ref_proj[GDB_LINE_SIZE], ref_datum[GDB_LINE_SIZE];
            bool ok = gdb_set_table("field") == 0 && gdb_set_name_key(cs.projection) == 0 &&
                      gdb_load("ref_proj_name", "s", ref_proj) == 0 &&
                      gdb_load("ref_datum_name", "s", ref_datum) == 0 &&
                      gdb_load("map_x_offset", "d", &field_params[0]) == 0 &&
                      gdb_load("map_y_offset", "d", &field_params[1]) == 0 &&
                      gdb_load("map_x_xfact", "d", &field_params[2]) == 0 &&
                      gdb_load("map_x_yfact", "d", &field_params[3]) == 0;
            if (!ok) {
                coordsys_report(GDT_SEV_S, 0, "error loading field data");
                return fail_load();
            }
            // A field defined on another datum is flagged, not refused.
            if (std::strcmp(ref_datum, cs.datum) != 0)
                cs.flags |= GDT_INCONSISTENT_DATUM;
            if (gdb_set_table("project") != 0)
                return fail_load();
            // The length is checked because copy_name would cut a longer name and the parameters
            // would then be looked up under a different key.
            if (std::strlen(ref_proj) >= GDT_NAME_SIZE || gdb_set_name_key(ref_proj) != 0) {
                coordsys_report(GDT_SEV_U, 0, "Field ref-projection not found");
                return -1;
            }
            if (!load_required("type", "s", type) ||
                !load_required("metre_factor", "d", &cs.projection_metre_factor))
                return fail_load();
            copy_name(param_key, ref_proj);
        }
        // For a field projection the selected row is now the reference's. These columns are
        // optional, and a radius that stays at 0 switches off the datum check below.
        gdb_load("radius", "d", &row_radius);
        gdb_load("eccentricity", "d", &row_ecc);
        gdb_load("prime_merid", "s", row_meridian);
    }
    // A projected system's unit is the one its own metre factor names.
    cs.horizontal_factor = own_metre_factor;
    // This replaces the unit the caller asked for: a request for "feet" on a projection whose
    // factor is 1.0 ends up as "metres".
    copy_name(cs.horizontal_unit, unit_name_for_factor(own_metre_factor));

    int base_index = find_base_projection(type);
    if (base_index < 0) {
        coordsys_report(GDT_SEV_S, 0, "Base projection not found");
        return fail_load();
    }
    BaseProjection *base = base_projection(base_index);
    // At least one byte is allocated, so a projected system has a block even when its base
    // projection declares no size.
    auto size = static_cast<uint32_t>(base->block_size > 0 ? base->block_size : 1);
    void *block = malloc_or_die(size);
    std::memset(block, 0, size);
    if (!usgs) {
        // The parameter table is named after the base projection's type, and its row after the
        // projection, or after the reference for a field.
        if (gdb_set_table(type) != 0 || gdb_set_name_key(param_key) != 0 ||
            gdb_struct_load(base->desc, block) != 0) {
            safe_free(block);
            return fail_load();
        }
    }
    // Written after the table load, so the datum's values replace any that came with the row. The
    // radius is converted to the projection's unit: 6378137 with a datum factor of 1 and a
    // projection factor of 0.30479 becomes about 20926333.
    if (base->radius_offset >= 0) {
        double r = cs.radius * cs.datum_metre_factor / cs.projection_metre_factor;
        std::memcpy(static_cast<char *>(block) + base->radius_offset, &r, sizeof r);
    }
    if (base->ecc_offset >= 0)
        std::memcpy(static_cast<char *>(block) + base->ecc_offset, &cs.eccentricity,
                    sizeof(double));
    // Both radii are compared in metres. A row with 6378388 against a datum with 6378137, both
    // with factor 1, differs by 251 and sets the flag; a difference of 0.1 or less does not.
    // Eccentricities may differ by up to 4e-7.
    if (row_radius > 0) {
        if (std::fabs(row_radius * cs.projection_metre_factor - cs.radius * cs.datum_metre_factor) >
                0.1 ||
            std::fabs(row_ecc - cs.eccentricity) > 4e-7)
            cs.flags |= GDT_INCONSISTENT_DATUM;
    }
    // The meridians are compared as text, and a row without one is accepted with any datum.
    if (row_meridian[0] != '\0' && std::strcmp(row_meridian, datum_meridian) != 0)
        cs.flags |= GDT_INCONSISTENT_MERIDIAN;

    if (field) {
        int field_index = field_base_projection(base_index);
        if (field_index < 0) {
            safe_free(block);
            coordsys_report(GDT_SEV_S, 0, "Error creating field projection");
            return fail_load();
        }
        void *field_block = make_field_block(field_index, base_index, field_params, block);
        // The reference block is released here, so the field block must not rely on its address
        // afterwards.
        safe_free(block);
        block = field_block;
        base_index = field_index;
        // The pointer is fetched anew because the field has its own entry, and entries may move
        // when the registry grows.
        base = base_projection(field_index);
        // The reference's factor was needed for the radius above; from here on the system carries
        // the field's own.
        cs.projection_metre_factor = own_metre_factor;
    }
    cs.base = base_index;
    // The system takes ownership before init runs. Up to this point the error paths free the block
    // themselves; afterwards build does so through free_system. init comes last because it needs
    // the parameters, radius and eccentricity in place.
    cs.block = block;
    if (base->init(block, usgs ? cs.usgs_text : nullptr) != 0) {
        coordsys_report(GDT_SEV_S, 0, "projection initialisation");
        return fail_load();
    }
    return 0;
}

// The system table is guarded by KSM_GLOBAL_GDT_MUTEX, which every entry point holds; csect
// is not taken here, so that a caller holding csect around a table look-up (which takes the
// geodetic lock) cannot deadlock against a build.
int lowest_free_id() {
    for (int id = 1; id <= GDT_MAX_COORD_SYS; ++id)
        if (!lib.systems[id])
            return id;
    // Ids start at 1, so 0 can stand for a full table. The id of a deleted system is handed out
    // again.
    return 0;
}

bool same_usgs(const CoordSys &cs, const char *usgs_text) {
    // A request without USGS text has nothing more to compare, so the names checked by the caller
    // decide.
    return !usgs_text || (cs.usgs_text && std::strcmp(cs.usgs_text, usgs_text) == 0);
}

// Builds (or, when sharing, finds) a system. Returns its id, 0 or -1.
int build(const char *datum, const char *projection, const char *units, bool lock_and_share,
          const char *load_error) {
    datum = datum ? datum : "";
    projection = projection ? projection : "";
    units = units ? units : "";
    const char *usgs_text = nullptr;
    // The prefix is accepted in any letter case and stored as "USGS". This has to come before the
    // length check, because the parameter text may be longer than a name is allowed to be.
    if (strncasecmp(projection, "USGS ", 5) == 0) {
        usgs_text = projection;
        projection = "USGS";
    }
    if (std::strlen(datum) >= GDT_NAME_SIZE || std::strlen(projection) >= GDT_NAME_SIZE ||
        std::strlen(units) >= GDT_NAME_SIZE) {
        coordsys_report(GDT_SEV_P, 0, "Name too big");
        return -1;
    }
    // Only locked systems are shared, since an unlocked one may still be modified by its holder.
    // Units are compared as requested, because load_system rewrites horizontal_unit: requests for
    // "" and for "metres" give two systems even if both end up in metres.
    if (lock_and_share) {
        for (int id = 1; id <= GDT_MAX_COORD_SYS; ++id) {
            CoordSys *cs = lib.systems[id];
            if (cs && cs->locked && std::strcmp(cs->datum, datum) == 0 &&
                std::strcmp(cs->projection, projection) == 0 && lib.requested_units[id] == units &&
                same_usgs(*cs, usgs_text)) {
                ++cs->ref_count;
                return id;
            }
        }
    }
    int id = lowest_free_id();
    if (id == 0) {
        coordsys_report(GDT_SEV_S, 0, "Too many coordinate systems (cs_create)");
        // A full table gives 0 and a failed load gives -1, so callers have to treat both as
        // errors.
        return 0;
    }
    auto *cs = new CoordSys();
    copy_name(cs->datum, datum);
    copy_name(cs->projection, projection);
    // The text before a slash is the horizontal unit and the rest the vertical one: "feet/metres"
    // gives "feet" and "metres". Without a slash no vertical unit is set.
    const char *slash = std::strchr(units, '/');
    if (slash) {
        std::snprintf(cs->horizontal_unit, GDT_NAME_SIZE, "%.*s", static_cast<int>(slash - units),
                      units);
        copy_name(cs->vertical_unit, slash + 1);
    } else {
        copy_name(cs->horizontal_unit, units);
    }
    if (usgs_text)
        cs->usgs_text = strsave(usgs_text);
    cs->ref_count = 1;
    lib.systems[id] = cs;
    lib.requested_units[id] = units;
    if (load_system(*cs) != 0) {
        coordsys_report(GDT_SEV_S, 3, load_error);
        // The slot is emptied before the system is freed, so that the id does not lead to released
        // memory.
        lib.systems[id] = nullptr;
        lib.requested_units[id].clear();
        free_system(cs);
        return -1;
    }
    if (lock_and_share) {
        cs->locked = 1;
        // An inconsistent pair is only reported; the system stays usable and its id is returned.
        // For unshared systems the flags are left for gdt_inq_status_coord_sys to fetch.
        if (cs->flags != 0)
            coordsys_report(GDT_SEV_P, 3, "P:Inconsistent datum/projection pair");
    }
    return id;
}

// A null id pointer and an id without a system are reported alike, with the message of the calling
// entry point.
CoordSys *find_or_report(const int *id, const char *message) {
    CoordSys *cs = id ? coord_sys(*id) : nullptr;
    if (!cs)
        coordsys_report(GDT_SEV_P, 3, message);
    return cs;
}

// The "projection" entity: the header attributes, then the base projection's parameters.
int inquire_projection(CoordSys &cs, char *attribute, char *type, void *out, int size) {
    struct_desc *params = base_projection(cs.base)->desc;
    // Only the first four characters are compared, so "init-" also starts a walk; the dash asks
    // for hidden attributes to be skipped.
    bool walk_start = std::strncmp(attribute, "init", 4) == 0;
    bool walk_next = std::strcmp(attribute, "next") == 0;
    if (!walk_start && !walk_next) {
        int r = struct_inq(lib.projection, &cs, attribute, type, out, size);
        // A result of -1 from the header attributes passes the question on to the base
        // projection's parameters; other results are returned as they are.
        return r == -1 ? struct_inq(params, cs.block, attribute, type, out, size) : r;
    }
    if (walk_start) {
        lib.projection_walk_in_params = false;
        lib.projection_walk_skips_hidden = attribute[4] == '-';
    }
    if (!lib.projection_walk_in_params) {
        int r = struct_inq(lib.projection, &cs, attribute, type, out, size);
        // A result of 1 ends the header part. The walk then goes on within the same call: the
        // caller's attribute buffer is rewritten to start a walk over the parameters, so it must
        // be writable and hold at least the 7 bytes of "init-." with its terminator.
        if (r != 1)
            return r;
        lib.projection_walk_in_params = true;
        std::strcpy(attribute, lib.projection_walk_skips_hidden ? "init-." : "init");
    }
    return struct_inq(params, cs.block, attribute, type, out, size);
}

// The warning goes to the error handler; the trace itself only to the library's debug log,
// when one is asked for, so that a program's standard output carries only what it prints.
void trace_modification(const CoordSys &cs, const char *attribute, const char *type,
                        const void *value) {
    // The warning appears once, until coord_sys_reset clears the flag.
    if (!lib.modification_warned) {
        lib.modification_warned = true;
        coordsys_report(GDT_SEV_U, 0, " Warning - projection parameters being modified !");
    }
    char text[GDB_LINE_SIZE] = "";
    // Only values whose type starts with 'd' or 'l' are printed, the latter read as 32 bits; for
    // other types the log shows the attribute alone.
    if (type && type[0] == 'd')
        std::snprintf(text, sizeof text, " = %20.12lf", *static_cast<const double *>(value));
    else if (type && type[0] == 'l')
        std::snprintf(text, sizeof text, " = %d", *static_cast<const int32_t *>(value));
    KSM_debug_log_printf("\n PROJECTION MODIFICATION on %s\n attribute =  %s%s", cs.projection,
                         attribute, text);
}

int modify_projection(CoordSys &cs, const char *attribute, const char *type, const void *value) {
    // Asking to modify a geodetic or geocentric system is reported but returns 0, as a successful
    // change does.
    if (cs.kind != kProjected) {
        coordsys_report(GDT_SEV_U, 3, "No projection parameters to modify");
        return 0;
    }
    BaseProjection *base = base_projection(cs.base);
    // Table rows are found whatever the case of their names, and so is the modifiable one.
    std::string modifiable = std::string("mod_") + base->desc->name;
    // A base projection called "abc" can be modified only through a projection named "mod_abc".
    if (strcasecmp(modifiable.c_str(), cs.projection) != 0) {
        coordsys_report(GDT_SEV_P, 3, "Projection instance is not modifiable");
        return -4;
    }
    if (struct_mod(base->desc, cs.block, attribute, type, value) != 0) {
        coordsys_report(GDT_SEV_P, 3, "(gdt_mod_coord_sys) unmodifiable projection attribute");
        return -5;
    }
    trace_modification(cs, attribute, type, value);
    // init runs again on the changed block, as it did after loading, so that whatever it works out
    // from the parameters follows the new value.
    return base->init(cs.block, cs.usgs_text);
}

} // namespace

// Takes no lock itself; the caller must hold the geodetic mutex for as long as it uses the
// pointer.
CoordSys *coord_sys(int id) {
    if (id < 1 || id > GDT_MAX_COORD_SYS)
        return nullptr;
    return lib.systems[id];
}

void coord_sys_reset() {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    for (int id = 1; id <= GDT_MAX_COORD_SYS; ++id) {
        // gdt_i_trans_forget is called while the system still exists, in the same order as in
        // gdt_delete_coord_sys.
        if (lib.systems[id])
            gdt_i_trans_forget(id);
        free_system(lib.systems[id]);
        lib.systems[id] = nullptr;
        lib.requested_units[id].clear();
    }
    // The next creation runs init_library again and refills the registry. The attribute sets are
    // kept, since they do not depend on the tables.
    lib.initialised = false;
    lib.modification_warned = false;
}

// The attribute sets gdt_debug prints for each system.
void dump_system(const CoordSys &cs) {
    struct_dump(lib.units, &cs);
    struct_dump(lib.aoi, &cs);
    struct_dump(lib.resolution, &cs);
    struct_dump(lib.datum, &cs);
    struct_dump(lib.projection, &cs);
    if (cs.block)
        struct_dump(base_projection(cs.base)->desc, cs.block);
}

bool library_initialised() {
    return lib.initialised;
}

} // namespace kestrum::geo

using namespace kestrum::geo;

extern "C" {

int gdt_crelock_coord_sys(const char *datum, const char *projection, const char *units) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    if (init_library() != 0)
        return -1;
    return build(datum, projection, units, true, "(gdt_crelock_coord_sys) database load error");
}

int gdt_create_coord_sys(const char *datum, const char *projection, const char *units) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    if (init_library() != 0)
        return -1;
    // Without sharing, each successful call gives a new, unlocked system that gdt_mod_coord_sys
    // accepts.
    return build(datum, projection, units, false, "(gdt create_coord_sys) database load error");
}

int gdt_check_creation_coord_sys(const char *datum, const char *projection, const char *units) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    // The mutex is already held here and is taken again by the calls below, so it has to allow
    // re-entry by the same thread. The system exists just long enough to read its flags; 0 means
    // that datum and projection agree.
    int id = gdt_create_coord_sys(datum, projection, units);
    if (id <= 0)
        return -1;
    int flags = coord_sys(id)->flags;
    gdt_delete_coord_sys(&id);
    return flags;
}

int gdt_inq_status_coord_sys(int *id) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    CoordSys *cs = find_or_report(id, "(gdt_inq_status_coord_sys) id not found");
    return cs ? cs->flags : -1;
}

int gdt_copy_coord_sys(int *id) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    CoordSys *from = id ? coord_sys(*id) : nullptr;
    if (!from) {
        coordsys_report(GDT_SEV_P, 3, "(gdt_copy_coord_sys) error");
        return -1;
    }
    int copy = lowest_free_id();
    if (copy == 0) {
        coordsys_report(GDT_SEV_S, 0, "(gdt_copy_coord_sys) error");
        return 0;
    }
    auto *cs = new CoordSys(*from);
    // The copy has one reference and is unlocked, whatever the state of the original, which makes
    // copying the way to get a modifiable version of a locked system.
    cs->ref_count = 1;
    cs->locked = 0;
    // The member-wise copy above took over the original's pointers. Both are replaced by
    // duplicates, or deleting one system would free the memory of the other.
    cs->block = nullptr;
    cs->usgs_text = from->usgs_text ? strsave(from->usgs_text) : nullptr;
    if (from->block) {
        auto size = static_cast<uint32_t>(base_projection(from->base)->block_size);
        cs->block = malloc_or_die(size > 0 ? size : 1);
        std::memcpy(cs->block, from->block, size);
    }
    lib.systems[copy] = cs;
    // The requested text goes along so that the copy, once locked, can be found by
    // gdt_crelock_coord_sys.
    lib.requested_units[copy] = lib.requested_units[*id];
    return copy;
}

int gdt_lock_coord_sys(int *id) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    CoordSys *cs = find_or_report(id, "(gdt_lock_coord_sys) id not found");
    if (!cs)
        return -1;
    // Locking bars modification and also offers the system for sharing.
    cs->locked = 1;
    return 0;
}

int gdt_delete_coord_sys(int *id) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    CoordSys *cs = find_or_report(id, "(gdt_delete_coord_sys) id not found");
    if (!cs)
        return -1;
    gdt_i_trans_forget(*id);
    // A system obtained twice through sharing has to be deleted twice; only the last call frees it
    // and its id.
    if (--cs->ref_count <= 0) {
        lib.systems[*id] = nullptr;
        lib.requested_units[*id].clear();
        free_system(cs);
    }
    return 0;
}

int gdt_next_coord_sys(int *id) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    int from = id ? *id : 0;
    // Each id is returned once per reference. With two references on system 1 and one on system 3,
    // a walk starting from 0 yields 1, 1, 3 and then 0.
    if (from != 0 && from == lib.next_walk_id) {
        CoordSys *cs = coord_sys(from);
        if (cs && lib.next_walk_repeat < cs->ref_count) {
            ++lib.next_walk_repeat;
            return from;
        }
    }
    // A null pointer, 0 or a negative id starts from the first system.
    for (int next = (from < 0 ? 0 : from) + 1; next <= GDT_MAX_COORD_SYS; ++next) {
        if (lib.systems[next]) {
            lib.next_walk_id = next;
            lib.next_walk_repeat = 1;
            return next;
        }
    }
    lib.next_walk_id = 0;
    return 0;
}

int gdt_mod_coord_sys(int *id, const char *entity, const char *attribute, const char *type,
                      const void *value) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    CoordSys *cs = find_or_report(id, "(gdt_mod_coord_sys) id not found");
    if (!cs)
        return -1;
    // A locked system may be held by several callers, who would all see the change.
    if (cs->locked) {
        coordsys_report(GDT_SEV_P, 3, "(gdt_mod_coord_sys) coord sys is locked");
        return -2;
    }
    entity = entity ? entity : "";
    if (std::strcmp(entity, "aoi") == 0)
        return struct_mod(lib.aoi, cs, attribute, type, value) == 0 ? 0 : -1;
    if (std::strcmp(entity, "resolution") == 0)
        return struct_mod(lib.resolution, cs, attribute, type, value) == 0 ? 0 : -1;
    if (std::strcmp(entity, "datum") == 0) {
        coordsys_report(GDT_SEV_P, 3, "No DATUM modifications allowed");
        return -1;
    }
    if (std::strcmp(entity, "projection") == 0)
        return modify_projection(*cs, attribute, type, value);
    coordsys_report(GDT_SEV_P, 3, "(gdt_mod_coord_sys) unknown entity");
    return -6;
}

int gdt_inq_coord_sys(int *id, const char *entity, char *attribute, char *type, void *out,
                      int size) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    CoordSys *cs = find_or_report(id, "(gdt_inq_coord_sys) id not found");
    if (!cs)
        return -1;
    entity = entity ? entity : "";
    struct_desc *set = nullptr;
    if (std::strcmp(entity, "units") == 0)
        set = lib.units;
    else if (std::strcmp(entity, "aoi") == 0)
        set = lib.aoi;
    else if (std::strcmp(entity, "resolution") == 0)
        set = lib.resolution;
    else if (std::strcmp(entity, "datum") == 0)
        set = lib.datum;
    else if (std::strcmp(entity, "projection") == 0) {
        // For a system without a projection this returns 0 and leaves the output untouched, so a
        // caller has to know the kind of system before using the result.
        if (cs->kind != kProjected) {
            coordsys_report(GDT_SEV_U, 3, "No projection parameters to inquire");
            return 0;
        }
        return inquire_projection(*cs, attribute, type, out, size);
    } else {
        coordsys_report(GDT_SEV_P, 3, "(gdt_inq_coord_sys) unknown entity");
        return -4;
    }
    return struct_inq(set, cs, attribute, type, out, size);
}

int gdt_inq_next_base(char *name) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    // The position is shared by all callers. A null name rewinds it; otherwise the buffer must
    // hold GDT_NAME_SIZE characters.
    static int walk = 0;
    if (init_library() != 0)
        return -1;
    if (!name) {
        walk = 0;
        return 0;
    }
    BaseProjection *base = walk < base_projection_count() ? base_projection(walk) : nullptr;
    if (!base) {
        // At the end the name is empty and the result is 1, and this repeats until the walk is
        // rewound.
        name[0] = '\0';
        return 1;
    }
    ++walk;
    copy_name(name, base->desc->name);
    return 0;
}

} // extern "C"
