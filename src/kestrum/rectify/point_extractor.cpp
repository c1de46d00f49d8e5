// The point-extractor loader: the process-wide list of extractor plug-ins, binding of their
// entry points, the choice of an extractor for a data source, and unloading.
//
// Locks: the list is built once under the list lock (GetExtractorInfo runs under it); a choice
// holds the choice lock from its first attempt until its result is recorded. No other library
// lock is held while an extractor runs.

#include "kestrum/rectify/point_extractor.h"

#include "kestrum/platform/dynlib.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/library_detach.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/threads.h"
#include "kestrum/rectify/gridproject.h"
#include "kestrum/util/install_dirs.h"
#include "kestrum/util/lists.h"

#include <cstring>
#include <string>

namespace {

// Keeps one process-wide list of extractor plug-ins and opens their libraries as needed. Building
// the list opens each library just long enough to ask for its description, so an entry starts
// without a handle or bound functions. Choosing an extractor opens the libraries again in list
// order and records the first one that initialises the source. Binding is a separate step that
// keeps the library open until the unload step closes it and clears the entry points. Entries stay
// in the list after unloading, so pointers to them held by data sources remain usable.
ksm_mutex g_list_lock;
ksm_mutex g_choice_lock;
point_extractor *g_list = nullptr;
// Set once a scan has found files and gone through them. Unloading tests it and reads g_list
// directly, so a detach never starts a directory scan.
bool g_scanned = false;

// The initialiser runs with the static objects and exists for its side effect, registering the
// unload as a detach step; the value itself carries nothing.
[[maybe_unused]] const bool g_unload_at_detach = [] {
    ksm_register_detach_step(KSM_DETACH_POINT_EXTRACTORS, ksm_point_extractor_unload_symbols);
    return true;
}();

// An empty string stands for an unknown directory, and the list builder then skips the scan.
std::string extractor_dir() {
    char dir[KSM_INSTALL_PATH_SIZE] = "";
    if (KSM_get_point_extractor_dir(dir) != 0)
        dir[0] = '\0';
    return dir;
}

// The path helper allocates its result, so it is copied into the string before being freed. If the
// helper fails, the parts are joined with a slash.
std::string join(const std::string &dir, const char *name) {
    char *path = nullptr;
    std::string out;
    if (KSM_concat_filepath(&path, dir.c_str(), name) == 0 && path)
        out = path;
    else
        out = dir + "/" + name;
    safe_free(path);
    return out;
}

// A missing symbol comes back as a null function pointer.
template <class F> F symbol(void *library, const char *name) {
    return reinterpret_cast<F>(ksm_dlsym(library, name));
}

void clear_entry_points(point_extractor *e) {
    e->EditDataSourceSpecificationsWithNotify = nullptr;
    e->GetExtractorInfo = nullptr;
    e->CheckIsValidDataSource = nullptr;
    e->InitDataSource = nullptr;
    e->GetDataSourceSpecifications = nullptr;
    e->EditDataSourceSpecifications = nullptr;
    e->OpenDataSource = nullptr;
    e->CloseDataSource = nullptr;
    e->ReadDataSource = nullptr;
}

const char *text_or_empty(const char *s) {
    return s ? s : "";
}

} // namespace

extern "C" {

// The zero fill matters: the next link ends the list, and a null library_handle means not loaded.
// The allocation does not return on failure, so the result is always 0.
int ea_point_extractor(point_extractor **extractor) {
    auto *e = static_cast<point_extractor *>(malloc_or_die(sizeof(point_extractor)));
    std::memset(static_cast<void *>(e), 0, sizeof *e);
    *extractor = e;
    return 0;
}

int df_point_extractor(point_extractor **extractor) {
    ea_point_extractor(extractor);
    point_extractor *e = *extractor;
    e->next = nullptr;
    e->library_handle = nullptr;
    e->library_file_name = e->description = e->extension = e->version = nullptr;
    clear_entry_points(e);
    return 0;
}

// Despite its name this frees the structure too, so the caller's pointer is invalid afterwards. It
// neither follows next nor closes library_handle.
int ksm_point_extractor_free_contents(point_extractor *extractor) {
    if (extractor == nullptr)
        return 0;
    safe_free(extractor->library_file_name);
    safe_free(extractor->description);
    safe_free(extractor->extension);
    safe_free(extractor->version);
    safe_free(extractor);
    return 0;
}

int ef_point_extractor(point_extractor *extractor) {
    return ksm_point_extractor_free_contents(extractor);
}

point_extractor *ksm_point_extractor_get_extractor_list(void) {
    kestrum::MutexGuard lock(g_list_lock);
    // A list that has been built is returned unchanged from then on. An empty outcome is not
    // remembered: while g_list is null, each call scans again.
    if (g_list != nullptr)
        return g_list;
    const std::string dir = extractor_dir();
    int count = 0;
    char **files =
        dir.empty() ? nullptr : KSM_get_sorted_directory_list(dir.c_str(), ".so", &count, 0, 0);
    if (files == nullptr || count == 0) {
        ksm_free_directory_list(files);
        return nullptr;
    }
    // tail points at the link to fill next, so entries keep the sorted file order without a
    // special case for the first: a.so goes into g_list and b.so into a.so's next.
    point_extractor **tail = &g_list;
    for (int i = 0; i < count; ++i) {
        const std::string path = join(dir, files[i]);
        void *library = ksm_dlopen(nullptr, path.c_str(), 0);
        if (library == nullptr) {
            kss_error::cannot_load_library(path.c_str());
            continue;
        }
        auto info = symbol<PE_GetExtractorInfo>(library, "GetExtractorInfo");
        if (info == nullptr) {
            ksm_dlclose(library);
            kss_error::extractor_symbol_error(path.c_str(), "GetExtractorInfo");
            continue;
        }
        point_extractor *e = nullptr;
        ea_point_extractor(&e);
        // The library is closed right after this call, so the texts it stores in e must outlive
        // it, and they must be heap strings because safe_free releases them later.
        info(e);
        ksm_dlclose(library);
        // Stored after the plug-in has filled e, so its own value cannot win. The bare file name
        // is kept, and later opens join it to the directory again.
        e->library_file_name = strsave(files[i]);
        *tail = e;
        tail = &e->next;
    }
    g_scanned = true;
    ksm_free_directory_list(files);
    return g_list;
}

// The list is fetched before the choice lock is taken, so the two locks are not held together
// here. The order of the list is the order of preference when several extractors would accept the
// source.
int eg_point_extractor(KSMProjectgridlayerinputinfo *source) {
    point_extractor *list = ksm_point_extractor_get_extractor_list();
    const std::string dir = extractor_dir();
    if (list == nullptr)
        return kss_error::message_f("Could not find any point extractor dll's in\n%s", dir.c_str());
    kestrum::MutexGuard lock(g_choice_lock);
    std::string message;
    for (point_extractor *e = list; e; e = e->next) {
        int result;
        void *library = ksm_dlopen(nullptr, join(dir, e->library_file_name).c_str(), 0);
        if (library == nullptr) {
            result = kss_error::cannot_load_library(text_or_empty(e->description));
        } else {
            auto init = symbol<PE_DataSourceFunction>(library, "InitDataSource");
            result =
                init ? init(source)
                     : kss_error::extractor_symbol_error(e->library_file_name, "InitDataSource");
            // The library is closed even after success; the source gets just the list entry, whose
            // functions still have to be bound by ksm_point_extractor_load_symbols.
            ksm_dlclose(library);
        }
        if (result == 0) {
            source->extractor = e;
            return 0;
        }
        if (message.empty())
            message = "\nCould not initialise file\n";
        message += "Error message from ";
        message += text_or_empty(e->library_file_name);
        message += ": \n";
        // The error text is collected now, before the next attempt can replace it.
        message += text_or_empty(KSS_error_text());
        message += "\n";
    }
    return kss_error::message(message.c_str());
}

int ksm_point_extractor_load_symbols(point_extractor *e) {
    if (e == nullptr)
        return kss_error::cannot_load_extractor("");
    // A set handle marks the entry as already bound, so repeated calls do not open the library
    // again.
    if (e->library_handle != nullptr)
        return 0;
    void *library = ksm_dlopen(nullptr, join(extractor_dir(), e->library_file_name).c_str(), 0);
    if (library == nullptr)
        return kss_error::cannot_load_library(text_or_empty(e->description));
    e->library_handle = library;
    // Missing symbols are not reported: their entry points stay null and the call still returns 0.
    e->GetExtractorInfo = symbol<PE_GetExtractorInfo>(library, "GetExtractorInfo");
    e->InitDataSource = symbol<PE_DataSourceFunction>(library, "InitDataSource");
    e->CheckIsValidDataSource = symbol<PE_DataSourceFunction>(library, "CheckIsValidDataSource");
    e->GetDataSourceSpecifications =
        symbol<PE_GetDataSourceSpecifications>(library, "GetDataSourceSpecifications");
    e->EditDataSourceSpecificationsWithNotify = symbol<PE_EditDataSourceSpecificationsWithNotify>(
        library, "EditDataSourceSpecificationsWithNotify");
    e->EditDataSourceSpecifications =
        symbol<PE_DataSourceFunction>(library, "EditDataSourceSpecifications");
    e->OpenDataSource = symbol<PE_DataSourceFunction>(library, "OpenDataSource");
    e->CloseDataSource = symbol<PE_DataSourceFunction>(library, "CloseDataSource");
    e->ReadDataSource = symbol<PE_ReadDataSource>(library, "ReadDataSource");
    return 0;
}

// One failure does not stop the others; the names gather in a single message, such as
// "\na.so\nb.so". An empty list counts as success.
int ksm_point_extractor_load_symbols_for_all_extractors(void) {
    std::string failed;
    for (point_extractor *e = ksm_point_extractor_get_extractor_list(); e; e = e->next)
        if (ksm_point_extractor_load_symbols(e) != 0) {
            failed += "\n";
            failed += text_or_empty(e->library_file_name);
        }
    if (failed.empty())
        return 0;
    return kss_error::extractor_error(
        ("Error loading point extractor functions from " + failed + "\n").c_str());
}

int ksm_point_extractor_unload_symbols(void) {
    if (!g_scanned)
        return 0;
    for (point_extractor *e = g_list; e; e = e->next) {
        if (e->library_handle == nullptr)
            continue;
        // Bound functions point into the library, so they are cleared together with the handle.
        // The null handle lets a later load bind the entry again.
        ksm_dlclose(e->library_handle);
        e->library_handle = nullptr;
        clear_entry_points(e);
    }
    return 0;
}

} // extern "C"
