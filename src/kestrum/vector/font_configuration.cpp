/*
 * Adds an optional extra file to fontconfig's current configuration, skipping a null, empty or
 * nonexistent path.
 */
#include "kestrum/vector/font_configuration.h"

#include "kestrum/platform/leak_check.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

void kestrum::load_font_configuration(const char *extra_file) {
    struct stat st;
    const bool extra = extra_file && *extra_file && stat(extra_file, &st) == 0;
    const kestrum::LeakCheckPause process_lifetime;
    // Makes fontconfig load its default configuration first when none is current.
    FcConfig *config = FcConfigGetCurrent();
    if (config && extra)
        FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8 *>(extra_file), FcFalse);
}
