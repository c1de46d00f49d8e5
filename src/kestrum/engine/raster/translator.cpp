// The translator records, the process's list of them, binding and unbinding their entry points,
// and finding a record by extension or description. Plug-ins come only from the installation's
// raster_translators/linux directory, always loaded by their absolute path.

#include "kestrum/engine/translator.h"

#include "kestrum/platform/dynlib.h"
#include "kestrum/platform/environment.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/library_detach.h"
#include "kestrum/platform/memory.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Guards the list, and binding and unbinding of its records. Recursive, so that a plug-in may
// call back into these functions from its entry points. Like the directory below it is never
// destroyed: the plug-ins are unloaded when the core library unloads, after static objects.
std::recursive_mutex &lock() {
    static auto *m = new std::recursive_mutex;
    return *m;
}

bool g_built = false;

// Every bound plug-in is shut down and unloaded when the core library unloads.
[[maybe_unused]] const bool g_unload_at_detach = [] {
    ksm_register_detach_step(KSM_DETACH_RASTER_TRANSLATORS, TranslatorUnloadSymbols);
    return true;
}();
RasterTranslator *g_list = nullptr;
std::string &g_directory = *new std::string;

std::string description_of(const RasterTranslator *t) {
    return t->description ? t->description : "";
}

bool ends_with_so(const char *name) {
    size_t n = std::strlen(name);
    return n > 3 && std::strcmp(name + n - 3, ".so") == 0;
}

// <installation>/raster_translators/linux made absolute, or empty.
std::string translator_directory() {
    char *kestrum = KSM_get_kestrum_dir();
    std::string dir = kestrum && *kestrum ? kestrum : "";
    safe_free(kestrum);
    if (dir.empty())
        return "";
    dir += "/raster_translators/linux";
    char *real = realpath(dir.c_str(), nullptr);
    std::string result = real ? real : "";
    std::free(real);
    return result;
}

std::vector<std::string> plugin_files(const std::string &dir) {
    std::vector<std::string> names;
    DIR *d = dir.empty() ? nullptr : opendir(dir.c_str());
    if (d == nullptr)
        return names;
    while (dirent *e = readdir(d)) {
        if (!ends_with_so(e->d_name))
            continue;
        struct stat st {};
        if (stat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.emplace_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

void append(RasterTranslator ***tail, RasterTranslator *record, const std::string &dll) {
    safe_free(record->dll);
    record->dll = strsave(dll.c_str());
    record->next = nullptr;
    **tail = record;
    *tail = &record->next;
}

// One library's formats: TranslatorGetInfo's record, or else every record of
// TranslatorGetInfoEx. Errors are recorded and the building goes on.
void add_library(RasterTranslator ***tail, const std::string &dir, const std::string &file) {
    const std::string path = dir + "/" + file;
    RasterTranslator *record = nullptr;
    df_translator(&record);
    void *library = ksm_dlopen(nullptr, path.c_str(), 0);
    if (library == nullptr) {
        const char *why = dlerror();
        kss_error::cannot_load_library((path + " : " + (why ? why : "")).c_str());
        ksm_raster_free_translator(record);
        return;
    }
    auto info =
        reinterpret_cast<int (*)(RasterTranslator *)>(ksm_dlsym(library, "TranslatorGetInfo"));
    if (info != nullptr) {
        info(record);
        append(tail, record, file);
    } else {
        kss_error::library_symbol_error(path.c_str(), "TranslatorGetInfo");
        ef_translator(record);
        auto info_ex = reinterpret_cast<int (*)(RasterTranslator ***)>(
            ksm_dlsym(library, "TranslatorGetInfoEx"));
        RasterTranslator **records = nullptr;
        if (info_ex != nullptr)
            info_ex(&records);
        for (size_t i = 0; records != nullptr && records[i] != nullptr; ++i)
            append(tail, records[i], file);
        safe_free(records);
    }
    ksm_dlclose(library);
}

template <class T> void bind(void *library, T &slot, const char *name) {
    slot = reinterpret_cast<T>(ksm_dlsym(library, name));
}

void clear_slots(RasterTranslator *t) {
    t->ReadLines = nullptr;
    t->ReadLinesEx = nullptr;
    t->WriteLines = nullptr;
    t->ReadPoint = nullptr;
    t->OpenDatasetRead = nullptr;
    t->OpenDatasetWrite = nullptr;
    t->CloseDataset = nullptr;
    t->unused_slot = nullptr;
    t->FreeInfo = nullptr;
    t->Seek = nullptr;
    t->OpenSaveGuiInternal = nullptr;
    t->OpenSaveGui = nullptr;
    t->OpenSaveOptionsGui = nullptr;
    t->GetFileSize = nullptr;
    t->GetFeature = nullptr;
    t->QueryFeature = nullptr;
    t->OpenDatasetReadResample = nullptr;
    t->GetFileAttrs = nullptr;
    t->Shutdown = nullptr;
    t->GetDatasetHeader = nullptr;
}

// Whether another bound record of the list holds the same library (one plug-in serving several
// formats): its global clean-up runs only when the last of them is unbound.
bool library_shared(const RasterTranslator *t) {
    for (const RasterTranslator *o = g_list; o != nullptr; o = o->next)
        if (o != t && o->library == t->library)
            return true;
    return false;
}

RasterTranslator *find_mode(const char *extension, int32_t mode) {
    for (RasterTranslator *t = ksm_raster_get_translator_list(); t != nullptr; t = t->next)
        if (t->mode == mode && translator_extension_matches(t->extensions, extension))
            return t;
    return nullptr;
}

} // namespace

extern "C" {

int ea_translator(RasterTranslator **record) {
    *record = static_cast<RasterTranslator *>(malloc_or_die(sizeof(RasterTranslator)));
    (*record)->mode = TRANSLATOR_READ;
    return 0;
}

int df_translator(RasterTranslator **record) {
    if (*record == nullptr)
        return ea_translator(record);
    RasterTranslator *t = *record;
    t->library = nullptr;
    t->dll = nullptr;
    t->description = nullptr;
    t->extensions = nullptr;
    t->version = nullptr;
    t->next = nullptr;
    t->mode = TRANSLATOR_READ;
    return 0;
}

void ksm_raster_free_translator(RasterTranslator *record) {
    if (record == nullptr)
        return;
    safe_free(record->dll);
    safe_free(record->description);
    safe_free(record->extensions);
    safe_free(record->version);
    safe_free(record);
}

void ef_translator(RasterTranslator *record) {
    if (record == nullptr)
        return;
    ef_raster_feature_query_contents(&record->feature_query);
    ksm_raster_free_translator(record);
}

RasterTranslator *ksm_raster_get_translator_list(void) {
    std::lock_guard<std::recursive_mutex> g(lock());
    if (!g_built) {
        g_built = true;
        g_directory = translator_directory();
        RasterTranslator **tail = &g_list;
        for (const std::string &file : plugin_files(g_directory))
            add_library(&tail, g_directory, file);
    }
    return g_list;
}

int ksm_raster_load_symbols(RasterTranslator *t) {
    if (t == nullptr)
        return kss_error::cannot_load_translator("");
    std::lock_guard<std::recursive_mutex> g(lock());
    if (t->library != nullptr)
        return 0;
    if (g_directory.empty())
        g_directory = translator_directory();
    const std::string path = g_directory + "/" + (t->dll ? t->dll : "");
    if (g_directory.empty() || t->dll == nullptr || std::strchr(t->dll, '/') != nullptr)
        return kss_error::cannot_load_library(
            (description_of(t) + ", not a library of the translator directory").c_str());
    void *library = ksm_dlopen(nullptr, path.c_str(), 0);
    if (library == nullptr) {
        const char *why = dlerror();
        return kss_error::cannot_load_library(
            (description_of(t) + ", " + (why ? why : "")).c_str());
    }
    clear_slots(t);
    bind(library, t->ReadLines, "TranslatorReadLines");
    bind(library, t->ReadLinesEx, "TranslatorReadLinesEx");
    bind(library, t->WriteLines, "TranslatorWriteLines");
    bind(library, t->ReadPoint, "TranslatorReadPoint");
    bind(library, t->OpenDatasetRead, "TranslatorOpenDatasetRead");
    bind(library, t->OpenDatasetWrite, "TranslatorOpenDatasetWrite");
    bind(library, t->CloseDataset, "TranslatorCloseDataset");
    bind(library, t->FreeInfo, "TranslatorFreeInfo");
    bind(library, t->OpenSaveGuiInternal, "TranslatorOpenSaveGuiInternal");
    bind(library, t->OpenSaveGui, "TranslatorOpenSaveGui");
    bind(library, t->OpenSaveOptionsGui, "TranslatorOpenSaveOptionsGui");
    bind(library, t->GetFileSize, "TranslatorGetFileSize");
    bind(library, t->GetFeature, "TranslatorGetFeature");
    bind(library, t->QueryFeature, "TranslatorQueryFeature");
    bind(library, t->OpenDatasetReadResample, "TranslatorOpenDatasetReadResample");
    bind(library, t->GetFileAttrs, "TranslatorGetFileAttrs");
    bind(library, t->Shutdown, "TranslatorShutdown");
    bind(library, t->GetDatasetHeader, "TranslatorGetDatasetHeader");
    t->library = library;
    return 0;
}

int ksm_raster_unload_symbols(RasterTranslator *t) {
    if (t == nullptr)
        return 0;
    std::lock_guard<std::recursive_mutex> g(lock());
    if (t->library == nullptr)
        return 0;
    if (t->Shutdown != nullptr && !library_shared(t))
        t->Shutdown();
    ksm_dlclose(t->library);
    t->library = nullptr;
    clear_slots(t);
    return 0;
}

int TranslatorUnloadSymbols(void) {
    std::lock_guard<std::recursive_mutex> g(lock());
    if (!g_built)
        return 0;
    for (RasterTranslator *t = g_list; t != nullptr; t = t->next)
        ksm_raster_unload_symbols(t);
    return 0;
}

int translator_extension_matches(const char *list, const char *extension) {
    if (list == nullptr || extension == nullptr || *extension == '\0')
        return 0;
    const size_t n = std::strlen(extension);
    for (const char *p = list;;) {
        const char *end = std::strchr(p, ';');
        const size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (len == n && KSS_strncasecmp(p, extension, n) == 0)
            return 1;
        if (end == nullptr)
            return 0;
        p = end + 1;
    }
}

RasterTranslator *find_translator_from_ext_mode(const char *extension, ...) {
    va_list modes;
    va_start(modes, extension);
    RasterTranslator *found = nullptr;
    for (int mode = va_arg(modes, int); mode != 0 && found == nullptr; mode = va_arg(modes, int))
        found = find_mode(extension, mode);
    va_end(modes);
    return found;
}

RasterTranslator *find_translator_from_ext(const char *extension) {
    return find_translator_from_ext_mode(extension, TRANSLATOR_READ_WRITE, TRANSLATOR_READ,
                                         TRANSLATOR_WRITE, 0);
}

RasterTranslator *find_translator_from_desc(const char *description, const char *extension) {
    for (RasterTranslator *t = ksm_raster_get_translator_list(); t != nullptr; t = t->next)
        if (description && t->description && KSS_strcasecmp(t->description, description) == 0 &&
            translator_extension_matches(t->extensions, extension))
            return t;
    return nullptr;
}

} // extern "C"
