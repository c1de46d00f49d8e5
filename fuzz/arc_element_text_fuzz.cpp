// Feeds arbitrary element texts and INFO texts to the vector-to-coverage conversion, and converts
// what it makes back. The input's first line-feed-separated part is the header's Comments
// ("INFO ..." sections, with "\t" for tabs kept as they are); each further part, split at bytes
// 0x01, is the attribute text of one object, the kinds taken in turn: poly line, point, text,
// polygon.
#include "kestrum/arcconv/arc_ksv.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_object.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string input(reinterpret_cast<const char *>(data), size);
    if (input.find('\0') != std::string::npos)
        return 0;
    const size_t split = input.find('\x02');
    const std::string comments = input.substr(0, split);
    DatasetHeader *header = nullptr;
    df_vector_dshdr(&header, "fuzz");
    header->Comments = strsave(comments.c_str());
    VectorObject *last = nullptr, *first = nullptr;
    size_t at = split == std::string::npos ? input.size() : split + 1;
    int kind = 0;
    while (at < input.size()) {
        size_t end = input.find('\x01', at);
        if (end == std::string::npos)
            end = input.size();
        const std::string text = input.substr(at, end - at);
        at = end + 1;
        VectorObject *o = nullptr;
        const KSVDPoint pts[3] = {{0, 0}, {3, 4}, {6, 0}};
        switch (kind++ % 4) {
        case 0:
            vs_poly(&o);
            vs_poly_pts(o, CoordSys_EN, 3, pts, 0, 0);
            break;
        case 1:
            vs_point(&o, CoordSys_EN, 1, 2);
            break;
        case 2:
            vs_text(&o, CoordSys_EN, 5, 5, 2);
            vs_string(o, CoordSys_EN, "label", 1);
            break;
        default:
            vs_polygon(&o);
            vs_poly_pts(o, CoordSys_EN, 3, pts, 0, 0);
            break;
        }
        v_set_attrib(o, text.c_str(), 0);
        v_set_bounds(o, CoordSys_EN);
        v_add_obj(nullptr, last, o, &last, &first);
    }
    static int file;
    ArcCoverage *c = nullptr;
    if (first &&
        ksmarc_ksv_to_arc_cover(header, reinterpret_cast<VectorFile *>(&file), first, &c) == 0) {
        VectorObject *l2 = nullptr, *f2 = nullptr;
        DatasetHeader *h2 = nullptr;
        if (ksmarc_arc_cover_to_ksv(c, &l2, &f2, &h2, 1, 3, "back", nullptr) == 0)
            ef_dshdr(h2);
        ef_ksvec(&l2, &f2);
        ksmarc_unload_cover(&c);
    }
    ef_ksvec(&last, &first);
    ef_dshdr(header);
    return 0;
}
