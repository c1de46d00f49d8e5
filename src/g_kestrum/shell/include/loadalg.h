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
// Puts the algorithm into the window in place of its own (freed): pushed to the display with its
// look-up tables, refitted to the window in its view mode, the read/write links told, the scroll
// bars and extents (or the window's size) fitted, the title set. The layers' datasets are loaded
// by the caller, which announces the window's old algorithm closing first.
void install_algorithm(DestStruct *window, Algorithm *algorithm);
// The file names of the file history's menu entries (their data).
std::set<const void *> &file_history_names();
