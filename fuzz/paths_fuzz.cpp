// Path texts from outside: splitting, joining, name parts, URL tests, relative forms,
// dynamic-link arguments and environment expansion.
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/util/strings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void check_path(const char *p) {
    char **parts = nullptr;
    int n = 0;
    if (KSM_split_filepath(&parts, &n, p) == 0) {
        // Joining the components and splitting again is stable.
        char *joined = nullptr;
        // The text goes in whole, not as the split parts; the result must split into the same
        // components as the text did.
        if (KSM_build_filepath(&joined, p, nullptr) != 0)
            abort();
        char **again = nullptr;
        int m = 0;
        // Equal counts are settled first, since the loop below indexes both arrays up to n.
        if (KSM_split_filepath(&again, &m, joined) != 0 || m != n)
            abort();
        for (int i = 0; i < n; ++i)
            if (strcmp(parts[i], again[i]) != 0)
                abort();
        KSM_free_patharray(again, m);
        safe_free(joined);
    }
    // Also reached when the split failed, hence the null and zero starting values.
    KSM_free_patharray(parts, n);

    safe_free(KSM_get_filename(p));
    safe_free(KSM_get_dirname(p));
    safe_free(KSM_get_ext(p));
    safe_free(KSM_strip_ext(p));
    safe_free(KSM_replace_ext(p, ".kss"));
    (void)KSM_path_is_abs(p);
    (void)KSM_path_is_url(p);
    char *rel = nullptr;
    KSM_build_rel_fspec(&rel, "/data/images", p);
    safe_free(rel);

    char *first = nullptr, *second = nullptr;
    KSS_dlink_separate_arguments(p, &first, &second);
    safe_free(first);
    safe_free(second);
    safe_free(KSS_expand_env_vars(p));

    std::string copy(p);
    KSM_convert_to_correct_webpath(copy.data());
    // The conversion works in place and leaves the string's own size unchanged, so the length is
    // measured up to the NUL.
    if (strlen(copy.c_str()) > 259)
        abort();
    // Restores the text that the conversion above may have altered.
    copy = p;
    convert_backquoted_chars(copy.data());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The copy supplies the closing NUL that the input lacks. Only the part before the first NUL
    // is tested, and an empty input tests "".
    std::string text(reinterpret_cast<const char *>(data), size);
    check_path(text.c_str());
    return 0;
}
