#pragma once
// Helpers shared by the coverage layer's reading, loading, saving and deleting.
#include "kestrum/arcinfo/arc_cover.h"

#include <cstdint>
#include <string>

namespace arcinfo {

// The naming suffix of coverage files.
inline const char *suffix(bool ext_naming) {
    return ext_naming ? ".adf" : "";
}

// A path with "\" read as "/".
std::string unix_path(const char *path);

// dir/name when it exists, else dir/<the first entry equal to name ignoring case> (upper-case
// copies made by other systems), else "".
std::string find_nocase(const std::string &dir, const std::string &name);

// The INFO directory of a workspace ("info", or an upper-case copy); "" when there is none.
std::string info_directory(const std::string &workspace);

// The table list of an INFO directory: "arcdr9" (plain naming) before "arc.dir" (extension
// naming); "" when neither exists.
std::string table_list(const std::string &info_dir, bool *ext_naming);

// The INFO definition (".nit") or data (".dat") file of a table base name (lower case) in the
// INFO directory; plain naming also tries the shorter ending ("ni", "da"). "" when none exists.
std::string info_file(const std::string &info_dir, const std::string &base, bool ext_naming,
                      const char *kind);

// The tables of a cover (ignoring case), or null.
ArcInfoTables *find_tables(ArcWorkspace *workspace, const char *cover);

// A cover name is one path component: not empty, ".", "..", and without "/" or "\".
bool is_single_component(const char *cover);

// ksmarc_read, telling also whether the attribute record that goes with an arc, label or
// polygon read well (true when no attributes are attached).
int read_with_attributes(ArcCoverHandle *h, int kind, int n, bool *attributes_ok);

// The INFO file base name of a table list record, lower case and without trailing blanks. A
// little-endian list ("RA" at offset 32) holds the name with its 16-bit units swapped, which is
// how its first record's "ARC" reads "RA"; they are swapped back.
std::string list_base_name(const uint8_t *record, bool big);

// The INFO table list's record size and the offsets used.
constexpr int kListRecord = 380;
constexpr int kItemRecord = 144;

} // namespace arcinfo

namespace arcinfo {
// A real as "%E" writes it with a three-digit exponent ("0.000000E+000"), the field text of the
// dBASE files of dBASE workspaces whatever the C library's own exponent width.
std::string dbase_e_format(double value);
} // namespace arcinfo
