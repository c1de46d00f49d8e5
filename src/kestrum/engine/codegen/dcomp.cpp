// Building generated code into shared libraries, loading them and removing them again.

#include "dcomp.h"

#include "codegen.h"
#include "compiled_cache.h"
#include "init_alg.h"
#include "pe_context.h"
#include "pe_state.h"

#include "kestrum/platform/dynlib.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/process.h"
#include "kestrum/platform/whole_file.h"
#include "kestrum/records/config.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <list>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_compiler_off{false};

// A loaded library of generated code and the opens that use it.
struct BuiltLibrary {
    std::string source; // the generated text it was built from
    std::string path;   // deleted after the last user; empty for a library of the cache
    void *handle;
    int users;
};

std::mutex g_libraries_lock;
// Never destroyed: a display's worker thread may still close a dataset while the process's exit
// handlers run, and must find the list whole then.
std::list<BuiltLibrary> &libraries() {
    static auto *list = new std::list<BuiltLibrary>;
    return *list;
}

// The library built from this text, now used once more; null when there is none.
BuiltLibrary *share(const std::string &source) {
    for (BuiltLibrary &b : libraries())
        if (b.source == source) {
            ++b.users;
            return &b;
        }
    return nullptr;
}

void remove_file(const char *path) {
    if (path != nullptr)
        unlink(path);
}

[[noreturn]] void fatal(pe_context *c, const char *text) {
    alg_error_fatal(c, text);
    throw kestrum::engine::Abort{};
}

// What builds the code: the compile command's path and text, and the compiler that it runs
// (path, size and time); empty when the command is not found.
std::string compile_command() {
    char *program = nullptr;
    char error[256];
    if (KSM_find_private_program("ksm_compile_so", &program, error, sizeof error) != 0)
        return {};
    std::string text;
    const bool read = kestrum::read_whole_file(program, text, 1u << 20);
    std::string command = std::string(program) + "\n" + text;
    safe_free(program);
    if (!read)
        return {};
    char *gcc = nullptr;
    struct stat st;
    if (find_file_in_pathvar(&gcc, "gcc", "PATH", 1) == 0 && gcc != nullptr && stat(gcc, &st) == 0)
        command += "\n" + std::string(gcc) + " " + std::to_string(st.st_size) + " " +
                   std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    safe_free(gcc);
    return command;
}

// Takes a library for the open: one of another open built from the same text, else the new one
// (closed again when another open's won meanwhile).
void adopt(pe_context *c, const std::string &source, void *handle, const std::string &path) {
    std::lock_guard<std::mutex> hold(g_libraries_lock);
    if (BuiltLibrary *b = share(source)) {
        ksm_dlclose(handle);
        if (!path.empty())
            remove_file(path.c_str());
        c->dc_library = b;
    } else {
        libraries().push_back(BuiltLibrary{source, path, handle, 1});
        c->dc_library = &libraries().back();
    }
    c->dc_built = 1;
}

// Builds (or finds already built) the open's library; a failure is fatal.
void dcomp_build(pe_context *c) {
    if (!codegen_names(c))
        fatal(c, "KSS_tempnam() failed");
    PE_codegen_fini(c);
    char error[1024] = "";
    if (kestrum::engine::dont_use_libdl()) {
        get_lib_switches(c);
        void *handle = nullptr;
        compile_link_and_load(c, &handle, c->cg_source, c->cg_object, c->cg_base, error,
                              sizeof error);
        fatal(c, error);
    }
    std::string source;
    if (!kestrum::read_whole_file(c->cg_source, source, 64u << 20)) {
        std::snprintf(error, sizeof error, "codegen: Cannot open %s", c->cg_source);
        fatal(c, error);
    }
    {
        std::lock_guard<std::mutex> hold(g_libraries_lock);
        if (BuiltLibrary *b = share(source)) {
            // The library of another open serves this one: its own name is not needed.
            remove_file(c->cg_base);
            c->dc_library = b;
            c->dc_built = 1;
            return;
        }
    }
    const std::string command = compile_command();
    const std::string key =
        command.empty() ? std::string() : kestrum::engine::compiled_key(source, command);
    if (!key.empty()) {
        if (void *handle = kestrum::engine::load_compiled(key)) {
            remove_file(c->cg_base);
            adopt(c, source, handle, {});
            return;
        }
    }
    void *handle = nullptr;
    if (compile_link_and_load_dl(&handle, c->cg_source, c->cg_object, c->cg_base, error,
                                 sizeof error) != 0)
        fatal(c, error);
    // The loaded library stays mapped when its file moves into the cache.
    const bool kept = !key.empty() && kestrum::engine::store_compiled(key, c->cg_base);
    adopt(c, source, handle, kept ? std::string() : std::string(c->cg_base));
}

} // namespace

extern "C" {

int32_t ksm_can_use_dynamic_compiler(void) {
    const char *off = getenv("KSM_NO_DYNAMIC_COMPILER");
    if ((off != nullptr && *off != '\0') || g_compiler_off.load())
        return 0;
    char *found = nullptr;
    const int rc = find_file_in_pathvar(&found, "gcc", "PATH", 1);
    safe_free(found);
    return rc == 0 ? 1 : 0;
}

int set_use_dynamic_compiler(int on) {
    g_compiler_off.store(on == 0);
    return 0;
}

void dcomp_init(pe_context *c) {
    c->dc_built = 0;
    c->dc_library = nullptr;
    PE_codegen_init(c, nullptr);
}

void *dcomp_get_symbol_address(pe_context *c, const char *symbol) {
    if (!c->dc_built)
        dcomp_build(c);
    auto *b = static_cast<BuiltLibrary *>(c->dc_library);
    dlerror();
    void *address = ksm_dlsym(b->handle, symbol);
    if (address == nullptr) {
        const char *system = dlerror();
        char error[1024];
        if (system != nullptr)
            std::snprintf(error, sizeof error, "KSM_DLSYM() failed on symbol %s\n%s", symbol,
                          system);
        else
            std::snprintf(error, sizeof error, "KSM_DLSYM() failed on symbol %s", symbol);
        fatal(c, error);
    }
    return address;
}

void dcomp_fini(pe_context *c) {
    PE_codegen_fini(c);
    // Nothing is built after the set-up: the build files go whether or not a library was made.
    remove_file(c->cg_source);
    remove_file(c->cg_object);
}

void dcomp_free_dlinked_object(pe_context *c) {
    PE_codegen_fini(c);
    auto *b = static_cast<BuiltLibrary *>(c->dc_library);
    c->dc_library = nullptr;
    if (b != nullptr) {
        std::lock_guard<std::mutex> hold(g_libraries_lock);
        if (--b->users == 0) {
            ksm_dlclose(b->handle);
            if (!b->path.empty())
                remove_file(b->path.c_str());
            for (auto i = libraries().begin(); i != libraries().end(); ++i)
                if (&*i == b) {
                    libraries().erase(i);
                    break;
                }
        }
    }
    // Without a library the temporary base name is still the empty file made for it (or what a
    // failed build left); with one, it went at the build or goes with the library's last user.
    if (!c->dc_built)
        remove_file(c->cg_base);
    c->dc_built = 0;
}

int compile_link_and_load_dl(void **handle, const char *source, const char *object,
                             const char *library, char *error, int length) {
    *handle = nullptr;
    if (source != nullptr) {
        char *program = nullptr;
        if (KSM_find_private_program("ksm_compile_so", &program, error, length) != 0)
            return 1;
        char *directory = KSM_get_dirname(library);
        const int rc = ksm_run_cmd(error, length, program, source, object, library,
                                   directory ? directory : ".", static_cast<char *>(nullptr));
        safe_free(directory);
        safe_free(program);
        if (rc != 0) {
            remove_file(library);
            return 1;
        }
    }
    dlerror();
    *handle = ksm_dlopen(nullptr, library, 0);
    if (*handle == nullptr) {
        const char *system = dlerror();
        if (source != nullptr)
            remove_file(library);
        std::snprintf(error, static_cast<size_t>(length), "dlopen() failed\n%s%s",
                      system ? "\n" : "", system ? system : "");
        return 1;
    }
    return 0;
}

char *get_lib_switches(pe_context *c) {
    KSMConfig *config = nullptr;
    if (eg_config_standard(&config) != 0) {
        const std::string text = KSS_error_text();
        ef_config(config);
        fatal(c, text.c_str());
    }
    char *switches =
        pe_strsave(c, config->CLibrarySwitches != nullptr ? config->CLibrarySwitches : "-lm -lc");
    ef_config(config);
    return switches;
}

int compile_link_and_load(pe_context *, void **handle, const char *, const char *, const char *,
                          char *error, int length) {
    if (handle != nullptr)
        *handle = nullptr;
    std::snprintf(error, static_cast<size_t>(length),
                  "Internal error: compile_link_and_load() not supported on this platform");
    return 1;
}

} // extern "C"
