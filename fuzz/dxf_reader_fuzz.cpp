// Feeds arbitrary drawings to the DXF reader section by section, as the drawing link walks them,
// choosing layers by answer (first byte odd) or all, with y flipped or not (second byte odd).
#include "kestrum/platform/memory.h"
#include "kestrum/vector/dxf.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

size_t g_objects = 0;

void count(VectorObject *object, const DxfArc *arc) {
    if ((object == nullptr) == (arc == nullptr))
        __builtin_trap();
    ++g_objects;
}

char *answer(const char *) {
    return strsave("1,3-4");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    int select_all = !(data[0] & 1), flip = data[1] & 1;
    dxf_reset();
    dxf_set_question(answer);
    hdr.flip = flip;
    std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
    dxf_file = fmemopen(text.data(), text.size() ? text.size() : 1, "r");
    if (!dxf_file)
        return 0;
    char buffer[DXF_LINE_SIZE];
    dxf_buffer = buffer;
    int rc = 0;
    for (int sections = 0; rc == 0 && sections < 64 && find_SECTION(0) == 0; ++sections) {
        if (next_group() != 2)
            continue;
        std::string name = dxf_group.value;
        if (name == "HEADER")
            rc = proc_HEADER();
        else if (name == "TABLES")
            rc = proc_TABLES(select_all);
        else if (name == "BLOCKS")
            rc = proc_BLOCK();
        else if (name == "ENTITIES")
            rc = proc_ENTITIES(count, data[0] & 2 ? 2 : 0);
    }
    fclose(dxf_file);
    dxf_file = nullptr;
    dxf_buffer = nullptr;
    dxf_set_question(nullptr);
    dxf_reset();
    return 0;
}
