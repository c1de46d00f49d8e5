#pragma once
// The entries through which batch statements reach the system: replaceable, so that the fuzz
// target and tests can keep scripts away from the process environment and the files.

#include "kestrum/engine/raster.h"

#include <string>
#include <vector>

struct BeSaveInfo;

struct BeSystemEntries {
    // The environment: setenv answers 0 on success.
    const char *(*getenv)(const char *name);
    int (*setenv)(const char *name, const char *value);
    // Colour names: 1 with the three components when the text names a colour or holds three
    // numbers.
    int (*colour_values)(const char *text, int rgb[3]);
    // The name of a colour for subscripts ("%d,%d,%d" when it has none); 16-bit components.
    std::string (*colour_name)(int r, int g, int b);
    // DELETE of a file or directory: the error text, empty on success.
    std::string (*remove)(const char *path);
    // The program's preference store (null: no store; SET stores nothing, GET answers the
    // default). Kinds 1 boolean, 2 integer, 3 double, 4 colour ("%d %d %d"), 5 text.
    void (*save_preference)(int kind, const char *name, const char *text);
    // The stored text, or null for none (free with free()).
    char *(*load_preference)(int kind, const char *name);
    // SYSTEM: runs a command line (be_system).
    void (*system)(const char *command);
    // LISTDIR: the names of a directory's entries matching the pattern (null: all), or of its
    // subdirectories, in the listing's order (be_directory_entries).
    std::vector<std::string> (*list_directory)(const char *directory, const char *pattern,
                                               bool directories_only);
    // SAVE AS DATASET: writes the prepared copy (be_save_write): 0 written, 1 reported.
    int (*write_dataset)(BeSaveInfo *info);
    // SAVE AS DATASET: how the output is written, as the program's preferences choose (null:
    // the preferences' defaults).
    RasterWriteOptions (*write_options)();
};

BeSystemEntries &be_system_entries();
// What DELETE of a name does (the GUI thread's removal requests run them): a directory with its
// contents, symbolic links removed and never followed; a file, and with a ".kss" header or a
// ".ksv" vector file its data file (the name without the extension). The error text, empty on
// success.
std::string be_remove_directory(const char *path);
std::string be_remove_file(const char *path);
// The names of a directory's entries (aio_get_directory_list; names beginning with a full stop
// skipped).
std::vector<std::string> be_directory_entries(const char *directory, const char *pattern,
                                              bool directories_only);
// The plain entries: the process environment through the core library, colours as numbers.
void be_system_entries_reset();
