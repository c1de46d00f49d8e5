// Whether saving a raster or vector dataset under a name would overwrite the data file of an
// existing dataset of the other kind: a raster's data file has no extension, so "x.kss" with
// data file "x" and a vector file "x.ksv" would share one name.
#include "kestrum/records/file_name_clashes.h"

#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <string>

using kestrum::text::set_out;

extern "C" {

int KSM_fspec_clashes(const char *path, char **message) {
    if (!path)
        return 0;
    char *ext = KSM_get_ext(path);
    if (!ext)
        return 0;
    int kind = 0; // 1: raster to be saved, 2: vector to be saved
    if (KSS_strcasecmp(ext, ".kss") == 0)
        kind = 1;
    else if (KSS_strcasecmp(ext, ".ksv") == 0 || KSS_strcasecmp(ext, ".map") == 0)
        kind = 2;
    safe_free(ext);
    if (!kind)
        return 0;
    char *abs = nullptr;
    if (KSM_path_is_abs(path))
        abs = strsave(path);
    else if (KSM_build_abs_fspec(&abs, nullptr, path) != 0) {
        safe_free(abs);
        return 0;
    }
    char *base_c = KSM_strip_ext(abs);
    std::string base(base_c);
    safe_free(base_c);
    safe_free(abs);
    std::string text;
    if (kind == 1) {
        std::string vector = base + ".ksv";
        if (!fileexists(base.c_str()) || !fileexists(vector.c_str()))
            return 0;
        text = "There is already an existing vector file of the same name:\n\n" + vector +
               "\n\nPlease choose another name otherwise the vector file will be overwritten.\n";
    } else {
        std::string header = base + ".kss";
        if (!fileexists(base.c_str()) || !fileexists(header.c_str()))
            return 0;
        DatasetHeader *h = nullptr;
        bool readable = eg_dshdr(&h, header.c_str()) == 0;
        bool clash =
            !readable || (h->algorithm == nullptr && h->DataFile != nullptr && base == h->DataFile);
        ef_dshdr(h);
        if (!clash)
            return 0;
        text = "There is already an existing raster file of the same name:\n\n" +
               (readable ? base : header) +
               "\n\nPlease choose another name otherwise the raster file will be overwritten.\n";
    }
    if (message)
        set_out(message, text);
    return 1;
}

} // extern "C"
