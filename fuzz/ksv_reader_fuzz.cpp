// Feeds arbitrary data files of vector datasets to the record reader, in the current layout and
// (first byte odd) the 4.2 layout of old headers, in an EN or a RAW space (second byte odd), and
// writes what was read back out.
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"
#include "scratch_directory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string dir = fuzz_files::scratch_directory("ksv_fuzz");
    if (size < 2)
        return 0;
    bool old = data[0] & 1, raw = data[1] & 1;
    std::string in = dir + "/in", out = dir + "/out";
    FILE *f = std::fopen(in.c_str(), "wb");
    if (!f)
        abort();
    std::fwrite(data + 2, 1, size - 2, f);
    std::fclose(f);
    DatasetHeader *h = nullptr;
    df_vector_dshdr(&h, in.c_str());
    safe_free(h->Version);
    h->Version = strsave(old ? "4.2" : "7.1");
    h->keep_version = 1;
    h->coordspace.coordinate_type = raw ? CoordSys_RAW : CoordSys_EN;
    VectorObject *last = nullptr, *first = nullptr;
    int seq = 0;
    int rc = eg_ksvec(&last, &first, h, &seq);
    if (rc != 0 && rc != 140)
        __builtin_trap();
    for (VectorObject *o = first; o; o = o->next)
        if (o->next && o->next->prev != o)
            __builtin_trap();
    safe_free(h->DataFile);
    h->DataFile = strsave(out.c_str());
    ep_ksvec(h, first);
    ef_ksvec(&last, &first);
    ef_dshdr(h);
    return 0;
}
