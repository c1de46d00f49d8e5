// The table of the library's resource names and their interned toolkit names.
#include "ksmguig/resources.h"

#include <mutex>

const char *const g_resource_names[KN_COUNT] = {
#define KN(n) #n,
#include "ksmguig/resource_names.def"
#undef KN
};

static_assert(KN_COUNT == 308, "the library's resource file has 308 names");

vname g_resource_kit_names[KN_COUNT];

void g_intern_resource_names() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int k = 0; k < KN_COUNT; ++k)
            g_resource_kit_names[k] = vnameInternGlobal(g_resource_names[k]);
    });
}

vname g_kit_name(g_resource_name_index index) {
    g_intern_resource_names();
    return g_resource_kit_names[index];
}
