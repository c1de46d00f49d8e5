// Opening and closing the data files of vector datasets.

#include "kestrum/import/vector_file.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

#include <cstdio>
#include <string>

struct VectorFile {
    FILE *stream;
    int32_t type; // VectorInfoType
};

extern "C" {

int eo_vector(VectorFile **file, const DatasetHeader *header, const char *mode) {
    *file = nullptr;
    int32_t type = header->vectorinfo.Type;
    if (type != VecType_KSS && type != VecType_KSVEC)
        return kss_error::invalid_file_type(std::to_string(type).c_str());
    const char *name = header->DataFile ? header->DataFile : "";
    bool reading = mode && mode[0] == 'r';
    FILE *stream = fopen(name, reading ? "rbe" : "wbe");
    if (!stream)
        return kss_syserror::cannot_open_file(name);
    auto *f = static_cast<VectorFile *>(malloc_or_die(sizeof(VectorFile)));
    f->stream = stream;
    f->type = type;
    *file = f;
    return 0;
}

int ec_vector(VectorFile *file) {
    if (!file)
        return 0;
    if (file->stream)
        fclose(file->stream);
    safe_free(file);
    return 0;
}

} // extern "C"
