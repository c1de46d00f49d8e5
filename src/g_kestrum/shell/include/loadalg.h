#pragma once
// Opening algorithms, virtual datasets and datasets into image windows. GUI thread only.
#include <set>

struct Algorithm;
struct DestStruct;
struct g_chsr_info;

g_chsr_info *alg_chooser_get();
g_chsr_info *vds_chooser_get();
// The dispatch of a chosen file by its extension: 1 handled, 0 refused.
int load_file_into_window(g_chsr_info *chooser, const char *path, int open_flag,
                          int new_surface_flag);
// Reads an algorithm (from an algorithm file, or from a dataset header that holds one) into the
// slot, freeing what it held: 0 or the error code.
int load_algorithm_file(Algorithm **slot, const char *path, int from_dataset);
void load_alg_luts(DestStruct *dest);
// The file names of the file history's menu entries (their data).
std::set<const void *> &file_history_names();
