// Map items' attribute texts and annotation geometry: the rule name of any attribute text is a
// part of that text; clicks at any point (huge, tiny and non-finite values) on poly lines and
// polygons of any vertices answer without fault; the page preview lays any page, scale, ground
// and borders out inside its view; a file name becomes PostScript string contents in which every
// parenthesis and backslash is escaped and no control byte stays.
//
// Input, read in order while it lasts: a length byte and that many bytes of attribute text, a
// vertex count byte, then 8-byte doubles (raw bits): the click point, the tolerance, the vertices,
// then the preview's eleven numbers; the rest is a file name.
#include "annot_hit.h"
#include "pagesize.h"
#include "ps_item.h"

#include "kestrum/platform/memory.h"
#include "kestrum/vector/vector_object.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Reader {
    const uint8_t *p;
    size_t n;
    uint8_t byte() {
        if (!n)
            return 0;
        --n;
        return *p++;
    }
    double real() {
        double d = 0;
        if (n >= sizeof d) {
            std::memcpy(&d, p, sizeof d);
            p += sizeof d;
            n -= sizeof d;
        }
        return d;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader r{data, size};
    const size_t text_length = r.byte();
    std::string text;
    for (size_t i = 0; i < text_length && r.n; i++)
        text += static_cast<char>(r.byte());
    if (char *name = legend_item_rule_name(text.c_str())) {
        if (text.find(name) == std::string::npos)
            abort();
        safe_free(name);
    }
    const int count = r.byte() % 40;
    const double x = r.real(), y = r.real(), tolerance = r.real();
    for (int type : {VOBJ_POLY, VOBJ_POLYGON, VOBJ_MAP_POLYGON}) {
        VectorObject o{};
        o.type = type;
        std::vector<KSVDPoint> pts(static_cast<size_t>(count));
        Reader copy = r;
        for (KSVDPoint &p : pts)
            p = {copy.real(), copy.real()};
        o.poly.pts = pts.empty() ? nullptr : pts.data();
        o.poly.npts = count;
        const int on = annot_point_on_line(nullptr, x, y, &o, tolerance);
        const int in = annot_point_in_polygon(nullptr, x, y, &o, tolerance);
        if ((on != 0 && on != 1) || (in != 0 && in != 1) || (type == VOBJ_POLY && in))
            abort();
    }
    for (int i = 0; i < 2 * count; i++)
        r.real();
    double v[11];
    for (double &d : v)
        d = r.real();
    const int vw = static_cast<int>(r.byte()) * 4, vh = static_cast<int>(r.byte()) * 4;
    const PagePreviewLayout l =
        page_preview_layout(vw, vh, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    for (const vrect *rect : {&l.page, &l.contents})
        if (rect->x < 0 || rect->y < 0 || rect->w < 0 || rect->h < 0 || rect->x + rect->w > vw ||
            rect->y + rect->h > vh)
            abort();
    if (l.image_w < 0 || l.image_h < 0)
        abort();
    const std::string name(reinterpret_cast<const char *>(r.p), r.n);
    const std::string escaped = ps_item_string(name);
    for (size_t i = 0; i < escaped.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(escaped[i]);
        if (c < 0x20 || c >= 0x7f)
            abort();
        if (c == '\\') {
            ++i; // the escaped character, or the first of three octal digits
            continue;
        }
        if (c == '(' || c == ')')
            abort();
    }
    return 0;
}
