#pragma once
// Vector datasets read and written by the vector tests.

#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"

#include <string>
#include <vector>

namespace kestrum_test {

// A vector dataset read from its header: the objects and eg_ksvec's result; frees everything.
struct ReadDataset {
    DatasetHeader *header = nullptr;
    VectorObject *last = nullptr;
    VectorObject *first = nullptr;
    int header_rc = 0;
    int rc = 0;
    int line_seq = 0;

    explicit ReadDataset(const std::string &path) {
        header_rc = eg_dshdr(&header, path.c_str());
        if (header_rc == 0)
            rc = eg_ksvec(&last, &first, header, &line_seq);
    }
    ~ReadDataset() {
        ef_ksvec(&last, &first);
        if (header)
            ef_dshdr(header);
    }
    ReadDataset(const ReadDataset &) = delete;
    ReadDataset &operator=(const ReadDataset &) = delete;

    std::vector<VectorObject *> objects() const {
        std::vector<VectorObject *> out;
        for (VectorObject *o = first; o; o = o->next)
            out.push_back(o);
        return out;
    }
    // Writes the objects with the header's settings into another data file.
    int write_to(const std::string &data) {
        safe_free(header->DataFile);
        header->DataFile = strsave(data.c_str());
        return ep_ksvec(header, first);
    }
};

// A new vector header of the given space for a data file.
DatasetHeader *vector_header(const std::string &data, int type, const char *datum,
                             const char *projection, const char *units);

} // namespace kestrum_test
