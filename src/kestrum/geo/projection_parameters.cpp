// Projection names from what a foreign file says: the UTM zone names of the geodetic tables, and
// projections of a table found or read by the meaning of their parameters. The tables name their
// columns on their first line, in orders that differ from table to table, so parameters are
// matched to columns by name, never by position.

#include "kestrum/geo/geodetic_lookups.h"
#include "kestrum/geo/tables.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/platform/threads.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using kestrum::text::format_text;

namespace {

// The parameter a column holds, with its bit; null for a column of no such meaning.
double *slot_of(ProjectionParameters &p, const char *column, uint32_t *bit) {
    struct Meaning {
        const char *column;
        uint32_t bit;
        double ProjectionParameters::*member;
    };
    static const Meaning meanings[] = {
        {"false_east", PROJ_PARAM_FALSE_EAST, &ProjectionParameters::false_east},
        {"false_north", PROJ_PARAM_FALSE_NORTH, &ProjectionParameters::false_north},
        {"scale_factor", PROJ_PARAM_SCALE, &ProjectionParameters::scale_factor},
        {"centre_merid", PROJ_PARAM_CENTRE_LONG, &ProjectionParameters::centre_long},
        {"origin_long", PROJ_PARAM_CENTRE_LONG, &ProjectionParameters::centre_long},
        {"centre_lat", PROJ_PARAM_CENTRE_LAT, &ProjectionParameters::centre_lat},
        {"origin_lat", PROJ_PARAM_CENTRE_LAT, &ProjectionParameters::centre_lat},
        {"first_paral", PROJ_PARAM_FIRST_PARAL, &ProjectionParameters::first_paral},
        {"second_paral", PROJ_PARAM_SECOND_PARAL, &ProjectionParameters::second_paral},
        {"true_lat", PROJ_PARAM_TRUE_LAT, &ProjectionParameters::true_lat},
    };
    for (const Meaning &m : meanings)
        if (std::strcmp(column, m.column) == 0) {
            *bit = m.bit;
            return &(p.*m.member);
        }
    return nullptr;
}

// Selects the table (which must exist, so that a missing one is not reported by the reader) and
// gives its column names after the name key's. Under KSM_GLOBAL_GDT_MUTEX.
bool open_table(const char *table, std::vector<std::string> *columns) {
    if (table == nullptr || *table == '\0' || std::strchr(table, '/') != nullptr)
        return false;
    const char *dir = gdb_path();
    if (dir == nullptr || !fileexists((std::string(dir) + table + ".dat").c_str()) ||
        gdb_set_table(table) != 0)
        return false;
    char column[GDB_LINE_SIZE];
    gdb_next_column_name(nullptr);
    for (int rc = 0; (rc = gdb_next_column_name(column)) != 1;) {
        if (rc != 0)
            return false;
        columns->emplace_back(column);
    }
    if (!columns->empty())
        columns->erase(columns->begin());
    return true;
}

} // namespace

extern "C" {

int ksm_utm_projection_name(char *name, size_t name_size, int zone, int south) {
    if (name == nullptr || name_size == 0)
        return -1;
    name[0] = '\0';
    if (zone < 1 || zone > 60)
        return -1;
    const int n = std::snprintf(name, name_size, "%cUTM%d", south ? 'S' : 'N', zone);
    if (n < 0 || static_cast<size_t>(n) >= name_size) {
        name[0] = '\0';
        return -1;
    }
    return 0;
}

int find_projection_by_parameters(char **message, char *name, size_t name_size, const char *table,
                                  const ProjectionParameters *parameters) {
    auto finish = [&](const std::string &text, int rc) {
        if (message != nullptr)
            *message = strsave(text.c_str());
        return rc;
    };
    if (name != nullptr && name_size > 0)
        name[0] = '\0';
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    std::vector<std::string> columns;
    if (parameters == nullptr || !open_table(table, &columns))
        return finish(
            format_text("ERROR: Projection file %s.dat does not exist\n", table ? table : ""), 1);
    char key[GDB_LINE_SIZE];
    if (gdb_next_name_key(nullptr) != 0)
        return finish("ERROR: Could not get next projection key\n", 1);
    for (int rc; (rc = gdb_next_name_key(key)) != 1;) {
        if (rc != 0)
            return finish("ERROR: Could not get next projection key\n", 1);
        bool all = true;
        for (const std::string &column : columns) {
            ProjectionParameters wanted = *parameters;
            uint32_t bit = 0;
            const double *value = slot_of(wanted, column.c_str(), &bit);
            if (value == nullptr || (parameters->given & bit) == 0)
                continue;
            double d = 0;
            if (gdb_load(column.c_str(), "d", &d) != 0 || !(std::fabs(d - *value) <= 1e-11)) {
                all = false;
                break;
            }
        }
        if (all) {
            if (name != nullptr && name_size > 0)
                std::snprintf(name, name_size, "%s", key);
            return finish("", 0);
        }
    }
    return finish(format_text("ERROR: Could not find a match in %s.dat\n", table), 1);
}

int get_projection_parameters(const char *table, const char *projection,
                              ProjectionParameters *parameters) {
    if (parameters == nullptr || projection == nullptr || *projection == '\0')
        return 1;
    *parameters = ProjectionParameters{};
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    std::vector<std::string> columns;
    if (!open_table(table, &columns) || gdb_set_name_key(projection) != 0)
        return 1;
    for (const std::string &column : columns) {
        uint32_t bit = 0;
        double *slot = slot_of(*parameters, column.c_str(), &bit);
        if (slot != nullptr && gdb_load(column.c_str(), "d", slot) == 0)
            parameters->given |= bit;
    }
    return 0;
}

} // extern "C"
