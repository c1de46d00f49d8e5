// The old vector element stream, binary or text: the first byte picks the type (bit 0) and the
// dataset's coordinate type (bits 1 and 2), the rest is the data file. What is read is written
// back in the same type, read again and written again: both writes must be the same bytes.
#include "kestrum/vector/old_vector.h"
#include "vector/element_stream.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string write_list(VecList &list, int type, int coordtype) {
    char *data = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&data, &size);
    EioHandle *h = kestrum::vector::eio_over_stream(f, EIO_WRITE, type, coordtype);
    if (eio_VecList(h, &list) != 1)
        abort(); // whatever was read can be written
    ec_old_vector(h);
    std::string out(data, size);
    free(data);
    return out;
}

VecList read_list(const std::string &bytes, int type, int coordtype, bool &complete) {
    VecList list{};
    if (bytes.empty()) {
        complete = false;
        return list;
    }
    FILE *f = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "r");
    EioHandle *h = kestrum::vector::eio_over_stream(f, EIO_READ, type, coordtype);
    complete = eio_VecList(h, &list) == 1;
    ec_old_vector(h);
    return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    const int type = (data[0] & 1) ? EIO_TEXT : EIO_BINARY;
    const int coordtype = 1 + ((data[0] >> 1) & 3) % 3;
    const std::string input(reinterpret_cast<const char *>(data + 1), size - 1);
    bool complete = false;
    VecList list = read_list(input, type, coordtype, complete);
    if (complete) {
        const std::string once = write_list(list, type, coordtype);
        bool again_complete = false;
        VecList again = read_list(once, type, coordtype, again_complete);
        if (!again_complete)
            abort();
        const std::string twice = write_list(again, type, coordtype);
        if (once != twice)
            abort();
        ef_veclist(&again);
    }
    ef_veclist(&list);
    return 0;
}
