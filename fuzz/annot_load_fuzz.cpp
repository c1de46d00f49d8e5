// Annotation file loading of arbitrary text: with a first byte below 128 the rest is the data
// file of a vector dataset, read as the loader thread reads it (object making, groups split into
// their members, batches of 100); otherwise it is a dataset header whose polygon regions become
// polygons. The chain's count always equals its length, every object in it is of a kept type
// with no group left, and region polygons carry width 2. What was read is then written with the
// vector writer (a new file) or the region writer (into a copy of the header), read back and
// written again: the second write equals the first.
#include "annot_load.h"
#include "annot_save.h"
#include "scratch_directory.h"

#include "ksmguig/icons.h"
#include "ksmguig/startup.h"

#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_object.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

const std::string &scratch() {
    return fuzz_files::scratch_directory("annot_load_fuzz.");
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

std::string contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A header's text without its Name line (the header's own file name) and its LastUpdated line
// (the time of the write).
std::string without_name(const std::string &text) {
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind("\tName\t", 0) != 0 && line.rfind("\tLastUpdated\t", 0) != 0)
            out += line + "\n";
    return out;
}

// An editor without a window (as one whose window has closed), holding the chain, in the space
// of the header.
struct Editor {
    AnnotDataStruct state;
    Editor(const DatasetHeader *space, int kind, AnnotObjectChain *chain) {
        state.orphaned = 1;
        state.kind = kind;
        state.save_target_kind = -1; // an export: no layer or file name to follow
        cp_dshdr(&state.dshdr, space);
        state.first = chain->first;
        state.last = chain->last;
        *chain = {};
    }
    ~Editor() {
        if (state.first)
            ef_ksvec(&state.last, &state.first);
        state.first = state.last = nullptr;
        if (state.dshdr)
            ef_dshdr(state.dshdr);
        if (state.vector_header)
            ef_dshdr(state.vector_header);
        state.dshdr = state.vector_header = nullptr;
    }
};

// Every object of a vector file as the loader takes them.
AnnotObjectChain read_all(const std::string &header_path) {
    AnnotObjectChain all;
    DatasetHeader *h = nullptr;
    if (eg_dshdr(&h, header_path.c_str()) != 0 || !h)
        return all;
    VectorFile *vf = nullptr;
    if (eo_vector(&vf, h, "r") == 0 && vf) {
        VectorObject *o = nullptr;
        int seq = 0, clean = 1;
        char *message = nullptr;
        while (vg_obj(vf, &o, &seq, &clean, &message)) {
            free(message);
            message = nullptr;
            if (o)
                annot_chain_take(&all, o);
        }
        free(message);
        ec_vector(vf);
    }
    ef_dshdr(h);
    return all;
}

void check(const AnnotObjectChain &chain);

// Written, read back and written again: the two data files are equal.
void vector_round_trip(const DatasetHeader *space, AnnotObjectChain *chain) {
    const std::string one = scratch() + "/w1.ksv", two = scratch() + "/w2.ksv";
    for (const std::string &p : {one, two}) {
        unlink(p.c_str());
        unlink(p.substr(0, p.size() - 4).c_str());
    }
    int written = 0;
    {
        Editor e(space, 0, chain);
        written = annot_save_vector_file(&e.state, one.c_str());
    }
    if (!written)
        return;
    AnnotObjectChain back = read_all(one);
    check(back);
    {
        Editor e(space, 0, &back);
        if (!annot_save_vector_file(&e.state, two.c_str()))
            abort();
    }
    if (contents(scratch() + "/w1") != contents(scratch() + "/w2"))
        abort();
}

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
        vector_round_trip(h, &all);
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
        // Into a copy of the header, read back and into another copy, twice (the region writer
        // turns each polygon's vertex order round): the first and the third copy are equal but
        // for their names and times.
        const std::string names[3] = {scratch() + "/r1.kss", scratch() + "/r2.kss",
                                      scratch() + "/r3.kss"};
        for (const std::string &n : names)
            write(n, data, size);
        int written = 0;
        {
            Editor e(h, 1, &chain);
            written = annot_save_regions(&e.state, names[0].c_str());
        }
        for (int pass = 1; written && pass < 3; pass++) {
            DatasetHeader *back = nullptr;
            if (eg_dshdr(&back, names[pass - 1].c_str()) != 0 || !back)
                abort();
            AnnotObjectChain again;
            if (annot_regions_to_objects(back, 2, &again) != 0)
                abort();
            Editor e(back, 1, &again);
            if (!annot_save_regions(&e.state, names[pass].c_str()))
                abort();
            ef_dshdr(back);
        }
        if (written && without_name(contents(names[0])) != without_name(contents(names[2])))
            abort();
    } else if (chain.first || chain.count) {
        abort();
    }
    if (chain.first)
        ef_ksvec(&chain.last, &chain.first);
    ef_dshdr(h);
}

} // namespace

// The toolkit, off screen: a writer's report goes to the message window.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static char name[] = "annot_load_fuzz";
    static char *argv[] = {name, nullptr};
    g_vstartup_intern(1, argv);
    g_ksmguig_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    if (data[0] < 128)
        read_vector(data + 1, size - 1);
    else
        read_regions(data + 1, size - 1);
    return 0;
}
