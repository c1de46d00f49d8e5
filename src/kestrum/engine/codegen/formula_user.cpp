// User functions of formulae: each call site loads its function's library from the formula
// user-code directories (never the dataset's or the working directory, so that a downloaded
// algorithm cannot load a library planted beside it) and keeps the entry points F_init, F and
// F_final with a user-data slot of its own.

#include "formula_user.h"

#include "dcomp.h"
#include "formula_eval.h"
#include "init_alg.h"
#include "layers.h"
#include "pe_context.h"
#include "pe_state.h"
#include "usercode.h"

#include "kestrum/engine/funcnode.h"
#include "kestrum/platform/dynlib.h"
#include "kestrum/platform/error_codes.h"

#include <array>
#include <string>
#include <utility>

namespace kestrum::engine {

namespace {

// alg_error_fatal throws by itself when the context has a guard; the throw here keeps the
// [[noreturn]] promise when it comes back without one.
[[noreturn]] void fatal(pe_context *c, const std::string &text) {
    alg_error_fatal(c, text.c_str());
    throw Abort{};
}

// The index is ignored: expanding Real<I>... over n indices spells n double parameters, so two
// arguments give double (*)(double, double, void *, void *, void *).
template <size_t I> using Real = double;

// One call form per argument count: F(x1, ..., xn, algorithm, layer, user data).
template <size_t... I>
double call_main(void *f, const double *x, void *a, void *s, void *u, std::index_sequence<I...>) {
    using Fn = double (*)(Real<I>..., void *, void *, void *);
    // The cast is unchecked, so the library's function must have exactly this signature. The
    // values read are x[0] to x[n-1].
    return reinterpret_cast<Fn>(f)(x[I]..., a, s, u);
}
// Differs from call_main in the last parameter: F_init gets the address of the site's data slot,
// so what it stores there reaches F and F_final. Its double result is dropped.
template <size_t... I>
void call_init(void *f, const double *x, void *a, void *s, void **u, std::index_sequence<I...>) {
    using Fn = double (*)(Real<I>..., void *, void *, void **);
    reinterpret_cast<Fn>(f)(x[I]..., a, s, u);
}

// F_init runs lazily, with the argument values of the first evaluation. A site whose library has
// no F_init is created with `initialised` set, so the null pointer is not called.
template <size_t N> double call_site(UserFunc *u, const double *x, void *a, void *s) {
    if (!u->initialised) {
        call_init(u->init, x, a, s, &u->data, std::make_index_sequence<N>{});
        u->initialised = 1;
    }
    return call_main(u->main, x, a, s, u->data, std::make_index_sequence<N>{});
}

using SiteCaller = double (*)(UserFunc *, const double *, void *, void *);
// Entry n of the array is call_site<n>, which turns a run-time argument count into a compile-time
// one.
template <size_t... N>
constexpr std::array<SiteCaller, sizeof...(N)> site_callers(std::index_sequence<N...>) {
    return {&call_site<N>...};
}
// The + 1 makes room for functions without arguments: 21 entries, for counts 0 to 20.
constexpr auto kCallers = site_callers(std::make_index_sequence<kMaxInterpretedUserArgs + 1>{});

} // namespace

UserFunc *formnode_user_function(pe_context *c, FormNodeInfo *info, const char *function,
                                 EvalNode *node) {
    auto *site = static_cast<UserFunc *>(pe_malloc(c, sizeof(UserFunc)));
    // The count is read before it is raised below, so the first two sites of a node that call
    // `blur` are named blur_0 and blur_1.
    site->site =
        pe_strsave(c, (std::string(function) + "_" + std::to_string(info->user_count)).c_str());
    site->node = node;
    site->algorithm = c->algorithm;
    site->layer = info->layer != nullptr ? info->layer->stream : nullptr;
    // The site joins the list before its library is loaded, so after a failure below
    // formnode_release_users still meets it; that is why it tests both pointers.
    site->next = info->users;
    info->users = site;
    ++info->user_count;
    if (dont_use_libdl()) {
        get_lib_switches(c);
        char error[256];
        compile_link_and_load(c, &site->handle, nullptr, nullptr, nullptr, error, sizeof error);
        fatal(c, error);
    }
    const char *search = formula_usercode_path();
    std::string path;
    if (!find_usercode_library(search, function, path)) {
        kss_error::file_not_found_in((std::string(function) + ".so").c_str(), search);
        fatal(c, KSS_error_text());
    }
    site->library = pe_strsave(c, path.c_str());
    UserSymbol *table = setup_k_or_f_symtab(c, nullptr, function);
    char error[1024] = "";
    if (link_usercode_dl(c, &site->handle, path.c_str(), table, error, sizeof error) != 0)
        fatal(c, error);
    // F alone is required. A missing F_init or F_final stays null and is skipped later.
    if (table[1].address == nullptr)
        fatal(c, "Could not find symbol " + std::string(table[1].name) + " in " + path);
    site->init = table[0].address;
    site->main = table[1].address;
    site->final = table[2].address;
    site->initialised = site->init == nullptr;
    return site;
}

// `count` indexes the caller table directly, so it must lie between 0 and 20 and match the number
// of values the function was written for.
double formnode_call_user(UserFunc *site, const double *values, int32_t count, void *algorithm,
                          void *layer) {
    return kCallers[static_cast<size_t>(count)](site, values, algorithm, layer);
}

void formnode_release_users(FormNodeInfo *info) {
    for (UserFunc *u = info->users; u != nullptr; u = u->next) {
        // F_final lives in the library, so it has to run before the handle is closed. Clearing
        // both pointers makes a second release do nothing; `main` is left as it is, so no site may
        // be called after this.
        if (u->final != nullptr)
            reinterpret_cast<double (*)(void *)>(u->final)(u->data);
        u->final = nullptr;
        if (u->handle != nullptr)
            ksm_dlclose(u->handle);
        u->handle = nullptr;
    }
}

} // namespace kestrum::engine
