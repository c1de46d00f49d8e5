/*
 * Writes the given tables as .dat files into the object's directory, then switches the library to
 * them through GDT_DATA_PATH and a reset of its state. Nothing calls release() by itself, so a
 * test that calls use() must also call it.
 */
#include "gdt_tables.h"

#include "geo/geo_internal.h"

#include <cstdlib>
#include <cstring>

namespace kestrum_test {

GdtTables::GdtTables(std::initializer_list<std::pair<const char *, const char *>> tables) {
    bool changes = false, bursa_wolf = false;
    for (const auto &[name, text] : tables) {
        write_file(dir_.file(std::string(name) + ".dat"), text);
        changes = changes || std::strcmp(name, "datumcha") == 0;
        bursa_wolf = bursa_wolf || std::strcmp(name, "bursawol") == 0;
    }
    if (!changes)
        write_file(dir_.file("datumcha.dat"), "datum_change,change_type\n");
    if (!bursa_wolf)
        write_file(dir_.file("bursawol.dat"), "datum_change,translation_x\n");
}

void GdtTables::use() const {
    setenv("GDT_DATA_PATH", dir_.path().c_str(), 1);
    kestrum::geo::coord_sys_reset();
    kestrum::geo::tables_reset();
}

// The variable is removed, not set back to an earlier value, before the tables are reset.
void GdtTables::release() {
    kestrum::geo::coord_sys_reset();
    unsetenv("GDT_DATA_PATH");
    kestrum::geo::tables_reset();
}

} // namespace kestrum_test
