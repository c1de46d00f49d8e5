#include "kestrum/vector/font_configuration.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define KESTRUM_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KESTRUM_LEAK_CHECK 1
#endif
#ifdef KESTRUM_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

void kestrum::load_font_configuration(const char *extra_file) {
    struct stat st;
    const bool extra = extra_file && *extra_file && stat(extra_file, &st) == 0;
#ifdef KESTRUM_LEAK_CHECK
    __lsan::ScopedDisabler process_lifetime;
#endif
    FcConfig *config = FcConfigGetCurrent();
    if (config && extra)
        FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8 *>(extra_file), FcFalse);
}
