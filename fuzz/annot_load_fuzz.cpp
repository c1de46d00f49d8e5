// Annotation file loading of arbitrary text: with a first byte below 128 the rest is the data
// file of a vector dataset, read as the loader thread reads it (object making, groups split into
// their members, batches of 100); otherwise it is a dataset header whose polygon regions become
// polygons. The chain's count always equals its length, every object in it is of a kept type
// with no group left, and region polygons carry width 2.
#include "annot_load.h"

#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_object.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string &scratch() {
    static const std::string dir = [] {
        char t[] = "/tmp/annot_load_fuzz.XXXXXX";
        const char *d = mkdtemp(t);
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

void write(const std::string &path, const uint8_t *data, size_t size) {
    if (FILE *f = fopen(path.c_str(), "wb")) {
        fwrite(data, 1, size, f);
        fclose(f);
    }
}

const char header_text[] =
    "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= None\n\tDataType\t= Vector\n"
    "\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n\t\tDatum\t= \"RAW\"\n"
    "\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n\tCoordinateSpace End\n"
    "\tVectorInfo Begin\n\t\tType\t= KSVEC\n\t\tFileFormat\t= ASCII\n\tVectorInfo End\n"
    "DatasetHeader End\n";

void check(const AnnotObjectChain &chain) {
    int n = 0;
    for (const VectorObject *o = chain.first; o; o = o->next) {
        if (o->type < 0 || o->type > VOBJ_LAST_TYPE || o->type == VOBJ_GROUP ||
            o->type == VOBJ_SYMBOL || o->type == VOBJ_ICON)
            abort();
        if (o->next && o->next->prev != o)
            abort();
        n++;
    }
    if (n != chain.count || (n > 0 && chain.last->next))
        abort();
}

void read_vector(const uint8_t *data, size_t size) {
    const std::string base = scratch() + "/v";
    write(base, data, size);
    write(base + ".ksv", reinterpret_cast<const uint8_t *>(header_text), sizeof header_text - 1);
    DatasetHeader *h = nullptr;
    if (eg_dshdr(&h, (base + ".ksv").c_str()) != 0 || !h)
        return;
    VectorFile *vf = nullptr;
    if (eo_vector(&vf, h, "r") == 0 && vf) {
        AnnotObjectChain chain, all;
        int counted = 0, seq = 0;
        VectorObject *o = nullptr;
        int clean = 1;
        char *message = nullptr;
        while (vg_obj(vf, &o, &seq, &clean, &message)) {
            free(message);
            message = nullptr;
            const int before = chain.count;
            if (!o || !annot_chain_take(&chain, o))
                continue;
            counted += chain.count - before;
            if (chain.count >= 100) { // a batch leaves
                check(chain);
                for (VectorObject *m = chain.first; m;) {
                    VectorObject *next = m->next;
                    all.append(m);
                    m = next;
                }
                chain = {};
            }
        }
        free(message);
        ec_vector(vf);
        check(chain);
        for (VectorObject *m = chain.first; m;) {
            VectorObject *next = m->next;
            all.append(m);
            m = next;
        }
        check(all);
        if (all.count != counted)
            abort();
        if (all.first)
            ef_ksvec(&all.last, &all.first);
    }
    ef_dshdr(h);
}

void read_regions(const uint8_t *data, size_t size) {
    const std::string path = scratch() + "/r.kss";
    write(path, data, size);
    DatasetHeader *h = nullptr;
    if (eg_dshdr(&h, path.c_str()) != 0 || !h)
        return;
    AnnotObjectChain chain;
    if (annot_regions_to_objects(h, 2, &chain) == 0) {
        check(chain);
        for (const VectorObject *o = chain.first; o; o = o->next)
            if (o->type != VOBJ_POLYGON || o->poly.width != 2.0f)
                abort();
    } else if (chain.first || chain.count) {
        abort();
    }
    if (chain.first)
        ef_ksvec(&chain.last, &chain.first);
    ef_dshdr(h);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    if (data[0] < 128)
        read_vector(data + 1, size - 1);
    else
        read_regions(data + 1, size - 1);
    return 0;
}
