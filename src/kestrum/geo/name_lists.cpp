// The sorted projection and datum name lists offered by the geodetic tables to the projection
// and datum choosers. Built once, kept for the life of the process.

#include "kestrum/geo/name_lists.h"

#include "kestrum/blocktext/record_support.h"
#include "kestrum/geo/tables.h"
#include "kestrum/platform/threads.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace kestrum::records;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

KssNameEntry **g_projections = nullptr;
KssNameEntry **g_datums = nullptr;

// Byte-wise as unsigned characters, case counting: std::string's ordering.
KssNameEntry **freeze(Entries entries) {
    std::sort(entries.begin(), entries.end());
    auto **list = static_cast<KssNameEntry **>(
        malloc_or_die(static_cast<uint32_t>((entries.size() + 1) * sizeof(KssNameEntry *))));
    for (size_t i = 0; i < entries.size(); ++i) {
        list[i] = alloc_record<KssNameEntry>();
        list[i]->first = strsave(entries[i].first.c_str());
        list[i]->second = strsave(entries[i].second.c_str());
    }
    list[entries.size()] = alloc_record<KssNameEntry>();
    return list;
}

// Each row key of a table in table order, with the loader's view of that row.
template <class F> void walk_table(const char *table, F &&row) {
    if (gdb_set_table(table) != 0)
        return;
    char key[GDB_LINE_SIZE];
    if (gdb_next_name_key(nullptr) != 0)
        return;
    while (gdb_next_name_key(key) == 0)
        row(std::string(key));
}

std::string load_text(const char *column) {
    char value[GDB_LINE_SIZE] = "";
    if (gdb_load(column, "s", value) != 0)
        value[0] = '\0';
    return value;
}

} // namespace

extern "C" {

KssNameEntry **get_projection_list(void) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    if (g_projections == nullptr) {
        Entries entries;
        walk_table("project",
                   [&](const std::string &key) { entries.emplace_back(load_text("type"), key); });
        g_projections = freeze(std::move(entries));
    }
    return g_projections;
}

KssNameEntry **get_datum_list(void) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    if (g_datums == nullptr) {
        Entries entries;
        walk_table("datum_sp", [&](const std::string &key) { entries.emplace_back(key, ""); });
        const bool have_descriptions = gdb_set_table("datum") == 0;
        for (auto &e : entries) {
            e.second = "Datum description not found";
            if (!have_descriptions || gdb_set_name_key(e.first.c_str()) != 0)
                continue;
            std::string spheroid = load_text("spheroid_name");
            std::string origin = load_text("origin_name");
            e.second = "Spheroid: " + spheroid +
                       ", tie point: " + (origin.empty() ? std::string("not specified") : origin);
        }
        g_datums = freeze(std::move(entries));
    }
    return g_datums;
}

} // extern "C"
