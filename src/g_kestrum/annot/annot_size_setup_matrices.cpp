// The state's four view matrices: canvas pixel to map and back, page fraction to map and back.
#include "annot_state.h"

#include "kestrum/records/algorithm.h"

namespace {

// The inverse of an affine matrix a, b, c, d, tx, ty; the identity when there is none.
void invert(const double *m, double *out) {
    const double det = m[0] * m[3] - m[1] * m[2];
    if (det == 0 || !(det == det)) {
        const double identity[6] = {1, 0, 0, 1, 0, 0};
        for (int i = 0; i < 6; i++)
            out[i] = identity[i];
        return;
    }
    out[0] = m[3] / det;
    out[1] = -m[1] / det;
    out[2] = -m[2] / det;
    out[3] = m[0] / det;
    out[4] = -(out[0] * m[4] + out[2] * m[5]);
    out[5] = -(out[1] * m[4] + out[3] * m[5]);
}

} // namespace

void annot_size_setup_matrices(AnnotDataStruct *s) {
    if (!s || !s->algorithm)
        return;
    const Algorithm *a = s->algorithm;
    const Dscoord &tl = a->TopLeftCorner, &br = a->AdjustedBottomRight;
    const Dscoord &p1 = a->pagesize.PageExtents.TopLeftCorner,
                  &p2 = a->pagesize.PageExtents.BottomRightCorner;
    const double w = annot_canvas_width(s), h = annot_canvas_height(s);
    const double key[10] = {tl.x, tl.y, br.x, br.y, p1.x, p1.y, p2.x, p2.y, w, h};
    bool same = s->matrices_set;
    for (int i = 0; i < 10 && same; i++)
        same = s->matrices_key[i] == key[i];
    if (same)
        return;
    for (int i = 0; i < 10; i++)
        s->matrices_key[i] = key[i];
    s->matrices_set = true;
    double *to_map = s->view_matrices[0], *to_page = s->view_matrices[2],
           *from_page = s->view_matrices[3];
    to_map[0] = w != 0 ? (br.x - tl.x) / w : 0;
    to_map[1] = 0;
    to_map[2] = 0;
    to_map[3] = h != 0 ? (tl.y - br.y) / h : 0;
    to_map[4] = tl.x;
    to_map[5] = br.y;
    invert(to_map, s->view_matrices[1]);
    from_page[0] = p2.x - p1.x;
    from_page[1] = 0;
    from_page[2] = 0;
    from_page[3] = p1.y - p2.y;
    from_page[4] = p1.x;
    from_page[5] = p2.y;
    invert(from_page, to_page);
}
