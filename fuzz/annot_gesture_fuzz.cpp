// The selection handles of an annotation state as presses, picks, box handles and searches
// place and find them: handles added where none stands (vertex handles merging within their
// 8 x 8 square, box handles placed exactly), picked, unpicked, searched by rectangles and
// cleared, at any 16-bit positions, many in a line (the tree rebalances). After each step the
// tree holds each handle position once, a rectangle search finds exactly the handles whose
// centres lie in it, and the picked handles come vertex handles first, highest index first.
//
// Input, read in order while it lasts: an operation byte, then two 16-bit coordinates and, for
// additions, a kind byte and a run length.
#include "annot_handles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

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
    int16_t word() { return static_cast<int16_t>(byte() | byte() << 8); }
};

// As the editor adds a handle: at its 16-bit canvas position, when none stands there.
void add_if_new(AnnotDataStruct *s, int at_x, int at_y, int kind, int index) {
    const int x = static_cast<int16_t>(at_x), y = static_cast<int16_t>(at_y);
    if (annot_handle_find_near(s, x, y, kind))
        return;
    void *data = nullptr;
    if (kind == ANNOT_HANDLE_VERTEX)
        data = new VertexHandleData{nullptr, static_cast<int16_t>(index)};
    else
        data = new CornerHandleData{0, 0, 0, 0, nullptr};
    annot_handle_add(s, x, y, kind, data);
}

void check(AnnotDataStruct *s, Reader &in) {
    std::set<std::pair<int, int>> seen;
    for (const SelectionHandle *h : annot_handles_all(s))
        if (!seen.insert({h->x, h->y}).second)
            abort(); // a position twice
    const vrect r{in.word(), in.word(), static_cast<short>(in.byte() * 4),
                  static_cast<short>(in.byte() * 4)};
    int inside = 0;
    for (const SelectionHandle *h : annot_handles_all(s))
        inside += r.x <= h->x && h->x < r.x + r.w && r.y <= h->y && h->y < r.y + r.h;
    if (annot_handles_search(s, &r, 0, -1, 0) != inside)
        abort();
    const auto picked = annot_handles_selected(s);
    for (size_t i = 1; i < picked.size(); i++) {
        const SelectionHandle *a = picked[i - 1], *b = picked[i];
        const bool va = a->kind == ANNOT_HANDLE_VERTEX, vb = b->kind == ANNOT_HANDLE_VERTEX;
        if ((!va && vb) || (va && vb &&
                            static_cast<VertexHandleData *>(a->data)->index <
                                static_cast<VertexHandleData *>(b->data)->index))
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in{data, size};
    AnnotDataStruct state;
    state.tool_class = 1; // picks come sorted
    int index = 0;
    while (in.n > 0) {
        const int op = in.byte() % 6;
        const int x = in.word(), y = in.word();
        switch (op) {
        case 0:
        case 1: { // a run of vertex handles along a line, or one handle of any kind
            const int kind = op == 0 ? ANNOT_HANDLE_VERTEX : 17 + in.byte() % 9;
            const int run = op == 0 ? 1 + in.byte() % 64 : 1;
            for (int k = 0; k < run; k++)
                add_if_new(&state, x + 3 * k, y + 5 * k, kind == 24 ? 23 : kind, index++);
            break;
        }
        case 2:
            annot_handle_hit(&state, x, y, 1, in.byte() % 2);
            break;
        case 3: {
            const vrect r{static_cast<short>(x), static_cast<short>(y), 40, 40};
            annot_selection_box_handles(&state, nullptr);
            state.tool_class = 2;
            annot_selection_box_handles(&state, &r);
            annot_selection_box_handles(&state, &r); // twice: still nine
            state.tool_class = 1;
            break;
        }
        case 4:
            annot_handles_unselect(&state);
            break;
        default:
            if (in.byte() % 8 == 0)
                annot_refresh_handles(&state);
            break;
        }
        check(&state, in);
    }
    annot_drop_handles(&state);
    return 0;
}
