// Output helpers shared by the import programs of both frameworks: opening an output whose data
// file is named relative to a dataset directory, and writing a header beside its data file.

#include "kestrum/import/import_framework.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// A relative "directory/file" data file resolved against parent (null: the dataset search path
// and the current directory); the open is tried once more with the resolved name.
int retry_relative(DatasetHeader *header, const char *parent, const std::function<int()> &open) {
    const char *name = header->DataFile;
    if (!name || name[0] == '.' || name[0] == '/')
        return kss_error::cannot_open_file("Could not open file");
    std::string text(name);
    size_t separator = text.find('/');
    std::string first = text.substr(0, separator);
    std::string second = separator == std::string::npos ? "" : text.substr(separator + 1);
    if (first.empty())
        return kss_error::cannot_open_file("No dataset directory name specified");
    if (second.empty())
        return kss_error::cannot_open_file("No dataset file name specified");
    if (second.find('/') != std::string::npos)
        return kss_error::cannot_open_file("Could not open file");
    char *resolved = nullptr;
    int exists = 0;
    if (KSM_build_new_abs_fspec(&resolved, parent, name, &exists) != 0 || !resolved) {
        safe_free(resolved);
        return kss_error::cannot_open_file("Could not open file");
    }
    safe_free(header->DataFile);
    header->DataFile = resolved;
    if (open() != 0)
        return kss_error::cannot_open_file("Could not open file");
    return 0;
}

int open_vector(VectorFile **file, DatasetHeader *header, const char *mode) {
    if (eo_vector(file, header, mode) == 0)
        return 0;
    return retry_relative(header, nullptr, [&] { return eo_vector(file, header, mode); });
}

} // namespace

extern "C" {

int im_eow_raster(RasterHandle *handle, DatasetHeader *header, const char *parent) {
    if (eow_raster(handle, header) == 0)
        return 0;
    return retry_relative(header, parent, [&] { return eow_raster(handle, header); });
}

int im_eor_vector(VectorFile **file, DatasetHeader *header) {
    return open_vector(file, header, "r");
}

int im_eow_vector(VectorFile **file, DatasetHeader *header) {
    return open_vector(file, header, "w");
}

int import_same_file(const char *a, const char *b) {
    if (!a || !b || !*a || !*b)
        return 0;
    if (strcmp(a, b) == 0)
        return 1;
    struct stat sa {};
    struct stat sb {};
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

int im_ep_dshdr(DatasetHeader *header) {
    std::string name = std::string(header->DataFile ? header->DataFile : "") +
                       (header->DataType == DataType_Vector ? ".ksv" : ".kss");
    if (ep_dshdr(header, name.c_str()) == 0)
        return 0;
    std::string reason = KSS_error_text() ? KSS_error_text() : "";
    kss_error::cannot_open_file(
        (reason + "\nERROR: Unable to open dshdr '" + name + "' for writing\n").c_str());
    return 1;
}

} // extern "C"
