// Engine start-up: the installation directory, the machine type and the search paths of compiled
// user code.

#include "kestrum/engine/pe_init.h"

#include "pe_state.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"

#include <atomic>
#include <cstdlib>
#include <string>

// Reads the engine's settings from the environment and keeps them for the life of the process.
// PE_initialise does this under pe_mutex, building both search paths with usercode_path, and sets
// the initialised flag last. The small accessors then return the stored values without taking the
// lock, so a successful PE_initialise has to come before them; until then the path strings are
// empty.
ksm_mutex pe_mutex;

namespace {

struct EngineState {
    std::atomic<bool> initialised{false};
    std::string program;
    std::string kestrum;
    std::string machine;
    std::string kernel_path;
    std::string formula_path;
    bool no_libdl = false;
    bool no_mmap = false;
};

EngineState &state() {
    static EngineState s;
    return s;
}

// The directory under the installation (kernels: usercode/kernel/c, formulae: usercode/formula),
// its machine-type directory, then the user's own list.
std::string usercode_path(const std::string &kestrum, const std::string &machine, const char *kind,
                          const char *language, const char *extra_variable) {
    char *base = nullptr, *with_machine = nullptr, *list = nullptr;
    std::string result;
    // The argument list ends at the first null, so a null language stops it after kind: that gives
    // usercode/formula, while "c" gives usercode/kernel/c. If one of these steps fails, the result
    // is an empty string.
    if (KSM_build_filepath(&base, kestrum.c_str(), "usercode", kind, language, nullptr) == 0 &&
        KSM_build_filepath(&with_machine, base, machine.c_str(), nullptr) == 0 &&
        KSM_concat_path(&list, base, with_machine) == 0) {
        const char *extra = getenv(extra_variable);
        // An unset or empty variable adds nothing. If the join fails, the two standard directories
        // are still returned.
        if (extra != nullptr && *extra != '\0') {
            char *joined = nullptr;
            if (KSM_concat_path(&joined, list, extra) == 0)
                std::swap(list, joined);
            safe_free(joined);
        }
        result = list ? list : "";
    }
    safe_free(base);
    safe_free(with_machine);
    safe_free(list);
    return result;
}

} // namespace

namespace kestrum::engine {

// The acquire load pairs with the release store in PE_initialise: a thread that sees true also
// sees the paths written before it.
bool engine_initialised() {
    return state().initialised.load(std::memory_order_acquire);
}
const char *installation_dir() {
    return state().kestrum.c_str();
}
const char *kernel_usercode_path() {
    return state().kernel_path.c_str();
}
const char *formula_usercode_path() {
    return state().formula_path.c_str();
}
bool dont_use_libdl() {
    return state().no_libdl;
}

} // namespace kestrum::engine

extern "C" int PE_initialise(const char *program) {
    EngineState &s = state();
    ksm_mutex_begin(&pe_mutex);
    int rc = 0;
    // After a success, later calls change nothing and return 0. After a failure the flag is still
    // false, so the next call reads the environment again.
    if (!s.initialised.load(std::memory_order_acquire)) {
        s.program = program ? program : "";
        s.no_libdl = getenv("KSM_DONT_USE_LIBDL") != nullptr;
        s.no_mmap = getenv("KSM_NO_MMAP") != nullptr;
        const char *kestrum = getenv("KESTRUM");
        const char *machine = getenv("KSM_MACHINE_TYPE");
        if (kestrum == nullptr) {
            rc = kss_error::environment_variable_not_set("KESTRUM");
        } else if (machine == nullptr) {
            rc = kss_error::environment_variable_not_set("KSM_MACHINE_TYPE");
        } else {
            s.kestrum = kestrum;
            s.machine = machine;
            s.kernel_path = usercode_path(s.kestrum, s.machine, "kernel", "c", "KSM_KERNEL_UCPATH");
            s.formula_path =
                usercode_path(s.kestrum, s.machine, "formula", nullptr, "KSM_FORMULA_UCPATH");
            s.initialised.store(true, std::memory_order_release);
        }
    }
    ksm_mutex_end(&pe_mutex);
    return rc;
}
