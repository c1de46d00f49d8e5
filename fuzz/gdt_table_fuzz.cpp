// Geodetic table files (".dat") as the table reader reads them: header, rows, every value in
// every type, key look-ups and a record load through a descriptor.
#include "geo/geo_internal.h"
#include "kestrum/geo/tables.h"
#include "scratch_directory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int quiet(const char *) {
    return 0;
}

const std::string &directory() {
    static const std::string dir = [] {
        const std::string d = fuzz_files::scratch_directory("gdtfuzz", std::getenv("KSMTMP"));
        setenv("GDT_DATA_PATH", d.c_str(), 1);
        gdt_install_error(quiet);
        return d;
    }();
    return dir;
}

struct Record {
    double d;
    int32_t l;
    char c;
    char s[GDT_NAME_SIZE];
};

struct_desc *descriptor() {
    static Record t;
    static struct_desc *desc = [] {
        struct_begin("fz", &t);
        struct_add("radius", &t.d, "d");
        struct_add("zone", &t.l, "l");
        struct_add("hemisphere", &t.c, "c");
        struct_add("name", t.s, "s");
        return struct_end();
    }();
    return desc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &dir = directory();
    kestrum::geo::tables_reset();
    {
        FILE *f = std::fopen((dir + "/fz.dat").c_str(), "wb");
        if (!f)
            return 0;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    if (gdb_set_table("fz") != 0)
        return 0;
    std::vector<std::string> columns;
    char name[GDB_LINE_SIZE];
    while (gdb_next_column_name(name) == 0)
        columns.emplace_back(name);
    std::vector<std::string> keys;
    while (gdb_next_name_key(name) == 0 && keys.size() < 64) {
        keys.emplace_back(name);
        for (const std::string &c : columns) {
            char text[GDB_LINE_SIZE];
            double d;
            int32_t l;
            char ch;
            gdb_load(c.c_str(), "s", text);
            gdb_load(c.c_str(), "d", &d);
            gdb_load(c.c_str(), "l", &l);
            gdb_load(c.c_str(), "c", &ch);
        }
    }
    for (const std::string &k : keys) {
        if (gdb_set_name_key(k.c_str()) == 0) {
            Record r{};
            gdb_struct_load(descriptor(), &r);
        }
    }
    return 0;
}
