#pragma once
// Colour look-up tables (block LookUpTable, files ".lut" in the installation's lut directory):
// up to 256 display values, each with a 16-bit red, green and blue (0 to 65535).

#include <cstdint>

extern "C" {

enum LutLoadMethod : int32_t { LutLoad_None = 0, LutLoad_Compress = 1, LutLoad_Truncate = 2 };

struct LutEntry {
    int32_t value; // display value
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

struct LookUpTable {
    char *Version;
    char *Name; // after reading a file without one: the file's last path component
    char *Description;
    char *Comments;
    int32_t LoadMethod; // LutLoadMethod; Compress unless the file says otherwise
    int32_t NrEntries;
    LutEntry *entries; // owned, NrEntries entries, or null
};

int ea_lut(LookUpTable **lut);
int ef_lut(LookUpTable *lut);
int eg_lut(LookUpTable **lut, const char *path);
// Reads "<KESTRUM>/lut/<name>.lut" with eg_lut. Before reading: 9 for a null name, 28 when
// KESTRUM is not set, 1 for a name that is not a plain file name (a table name never holds a
// directory), each with *lut null.
int eg_lut_standard(LookUpTable **lut, const char *name);
int ep_lut(LookUpTable *lut, const char *path);
int cp_lut(LookUpTable **out, const LookUpTable *source);
LookUpTable *cp_ksm_lut(const LookUpTable *source);
LookUpTable *cr_ksm_lut(int32_t entries);
// Name of the default table of a surface colour mode from the loaded configuration: null when
// none is loaded, "pseudocolor" when the configuration names none. The text belongs to the
// configuration (or is static): never free it.
const char *df_lut_name(int32_t colour_mode);

// The LUT list of a table: one line per entry, "\t<value>\t<red>\t<green>\t<blue>".
void ep_lut_entries(const LutEntry *entries, int count);

} // extern "C"
