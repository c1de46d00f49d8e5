// The 42 chooser types: where each starts, its filters, whether it opens or saves and whether its
// chosen filter is remembered between sessions.
#include "chsr_internal.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/environment.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/util/install_dirs.h"
#include "ksmguig/prefs.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Fills a chooser record from its type number: start directories, first filter, further filters
// and, for some types, the filter kept from the last session. chsr_type_setup comes first, because
// it sets the open mode and the current filter that chsr_apply_remembered_filter may then replace.
// Each type picks its row in a constant table, where an even number opens and the odd number after
// it saves. Strings from the preferences and the directory lookups are heap copies, which this
// code frees or hands to the record.
enum class Start {
    None,
    Search,
    Formula,
    Kernel,
    Lut,
    Hardcopy,
    Sensor,
    DigType,
    DigConfig,
    SearchAndInstallation
};

struct TypeRow {
    Start start;
    const char *extension;
    const char *description;
};

// One row per pair of types (open, save); types 10 and 11 differ in their first filter.
constexpr TypeRow kPairs[21] = {
    {Start::Search, "*.*", "All Files "},
    {Start::Search, ".alg", "Kestrum Algorithm "},
    {Start::Formula, ".frm", "Formula "},
    {Start::Kernel, ".ker", "Kernel "},
    {Start::Lut, ".lut", "Look up Table "},
    {Start::Search, ".kss", "Kestrum Raster Dataset "}, // 10; 11 below
    {Start::Search, ".kss", "Kestrum Raster Dataset "},
    {Start::Search, ".ksv", "Vector Map "},
    {Start::Hardcopy, ".hc", "Hardcopy control "},
    {Start::Sensor, ".kss", "Sensor Type "},
    {Start::None, ".ps", "Postscript "},
    {Start::None, ".stats", "Statistics "},
    {Start::Search, ".map", "Map Object "},
    {Start::None, ".ldd", "Legend Definition "},
    {Start::None, ".sym", "Symbol "},
    {Start::DigType, ".dtp", "Digitizer Type "},
    {Start::DigConfig, ".dcf", "Digitizer Config "},
    {Start::DigConfig, ".dig", "Digitizer Session "},
    {Start::Search, "*.*", "All Files "},
    {Start::SearchAndInstallation, "dir", "Any Directory "},
    {Start::Search, ".hdr", "Arc/Info Image "},
};
// Stands in for the pair row when the type is 11, so the sixth row of kPairs serves type 10 alone.
constexpr TypeRow kType11 = {Start::Search, ".alg", "Kestrum Algorithm "};

// Both types of a pair divide to the same row: 24 and 25 give row 12, ".map". Nothing is checked
// here, so the type must already lie within 0 to 41.
const TypeRow &row_of(int type) {
    return type == 11 ? kType11 : kPairs[type / 2];
}

bool remembers(int type) {
    return type == 2 || type == 3 || (type >= 10 && type <= 15);
}

// Null when the getter reports failure or leaves the buffer empty; otherwise a heap copy that the
// caller owns.
char *installation_dir(int (*getter)(char *)) {
    char buffer[KSM_INSTALL_PATH_SIZE + 1] = {};
    if (getter(buffer) != 0 || !buffer[0])
        return nullptr;
    return strsave(buffer);
}

char *start_directories(Start start) {
    switch (start) {
    case Start::None:
        return nullptr;
    case Start::Search:
        return KSM_get_data_search_path();
    case Start::Formula:
        return installation_dir(&KSM_get_formula_dir);
    case Start::Kernel:
        return installation_dir(&KSM_get_kernel_dir);
    case Start::Lut:
        return installation_dir(&KSM_get_lut_dir);
    case Start::Hardcopy:
        return installation_dir(&KSM_get_hardcopy_dir);
    case Start::Sensor:
        return installation_dir(&KSM_get_sensortype_dir);
    case Start::DigType:
        return installation_dir(&KSM_get_digitizer_type_dir);
    case Start::DigConfig:
        return installation_dir(&KSM_get_digitizer_config_dir);
    // The joined path is a string of its own, so both inputs are freed whether or not the joining
    // worked. A failure gives null, the same as a type without start directories.
    case Start::SearchAndInstallation: {
        char *search = KSM_get_data_search_path();
        char *home = KSM_get_kestrum_dir();
        char *joined = nullptr;
        if (KSM_concat_path(&joined, search, home) != 0)
            joined = nullptr;
        safe_free(search);
        safe_free(home);
        return joined;
    }
    }
    return nullptr;
}

// The type number is part of the key, so the open and the save type of a pair remember separately:
// "ext" and 10 give "KSM_filechsr_filter_ext_type_10".
std::string pref_name(const char *what, int type) {
    char name[64];
    std::snprintf(name, sizeof name, "KSM_filechsr_filter_%s_type_%d", what, type);
    return name;
}

// The raster translators that read (or write), as filters in the order of the list.
void add_translators(g_chsr_info *record, bool reading) {
    // A read-write translator passes in both directions, so it turns up for opening and for
    // saving.
    for (RasterTranslator *t = ksm_raster_get_translator_list(); t; t = t->next) {
        bool reads = t->mode == TRANSLATOR_READ || t->mode == TRANSLATOR_READ_WRITE;
        bool writes = t->mode == TRANSLATOR_WRITE || t->mode == TRANSLATOR_READ_WRITE;
        if (reading ? reads : writes)
            g_chsr_add_extents(record, t->extensions, t->description, nullptr);
    }
}

} // namespace

namespace ksmguig {

bool chsr_type_setup(g_chsr_info *record) {
    int type = record->type;
    if (type < 0 || type > 41)
        return false;
    const TypeRow &row = row_of(type);
    record->open_mode = type % 2 == 0;
    record->directory_chooser = type == 38 || type == 39;
    // The field is overwritten without freeing an earlier value, so the record must come without
    // one; chsr_refresh_start_directories is the call for a record already set up.
    record->start_directories = start_directories(row.start);
    chsr_add_pair(record, row.extension, row.description);
    const g_chsr_ext *first = record->filters;
    chsr_set_current(record, first->extensions, first->description);
    return true;
}

void chsr_type_further_filters(g_chsr_info *record) {
    switch (record->type) {
    case 10:
        g_chsr_add_extents(record, ".alg", "Kestrum Algorithm ", nullptr);
        add_translators(record, true);
        g_chsr_add_extents(record, "*.*", "All Files ", nullptr);
        break;
    case 11:
        // The ".alg" entry of type 11 is already in the list from chsr_type_setup, just as ".kss"
        // is for type 10.
        g_chsr_add_extents(record, ".kss", "Kestrum Raster Dataset ", ".kss",
                           "Kestrum Virtual Dataset ", nullptr);
        add_translators(record, false);
        break;
    case 12:
        add_translators(record, true);
        g_chsr_add_extents(record, "*.*", "All Files ", nullptr);
        break;
    default:
        break;
    }
}

void chsr_apply_remembered_filter(g_chsr_info *record) {
    if (!remembers(record->type))
        return;
    char *ext = g_load_string_pref(pref_name("ext", record->type).c_str(), ".all files");
    char *desc =
        g_load_string_pref(pref_name("desc", record->type).c_str(), "All Supported Files ");
    // ".all files" is also the default when nothing is stored. "All Supported Files " is only put
    // in front of open records' lists, so a save record skips it and keeps the filter from
    // chsr_type_setup.
    if (record->open_mode || strcasecmp(ext, ".all files") != 0) {
        // chsr_set_current copies what it gets, which is why both strings can be freed below.
        const char *one[] = {ext, nullptr};
        chsr_set_current(record, one, desc);
    }
    safe_free(ext);
    safe_free(desc);
}

void chsr_remember_filter(const g_chsr_info *record) {
    if (!remembers(record->type) || !record->current_extensions || !record->current_extensions[0])
        return;
    // Just the first extension is stored, so a filter with several comes back next time with that
    // one alone.
    g_save_string_pref(pref_name("ext", record->type).c_str(), record->current_extensions[0]);
    g_save_string_pref(pref_name("desc", record->type).c_str(),
                       record->current_description ? record->current_description : "");
}

void chsr_refresh_start_directories(g_chsr_info *record) {
    int t = record->type;
    // These numbers mirror the kPairs rows that start from the search path; 38 and 39 add the
    // installation directory to it. Other types keep what chsr_type_setup found. A row moved to or
    // from Start::Search needs the same change here.
    bool search = t <= 3 || (t >= 10 && t <= 15) || t == 24 || t == 25 || t == 36 || t == 37 ||
                  t == 40 || t == 41;
    if (!search && t != 38 && t != 39)
        return;
    safe_free(record->start_directories);
    record->start_directories = start_directories(row_of(t).start);
}

} // namespace ksmguig
