// World extents of an algorithm over its layers, and its output size and resolution for a window
// or a page.

#include "kestrum/algorithms/alg_extents.h"

#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/algorithms/mapped_dataset.h"
#include "kestrum/blocktext/record_support.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/coords/page.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/records/dshdr.h"

#include "vds_guard.h"

#include <cfloat>
#include <cmath>
#include <cstring>

using namespace kestrum::records;

namespace {

struct Flags {
    uint8_t other, height, link, look, off_surfaces, off_layers, invalid;
};

int extents(Algorithm *a, Dscoord *tl, Dscoord *br, const Flags &f);

bool is_geodetic(const CoordSpace &space) {
    return space.projection != nullptr && std::strcmp(space.projection, "GEODETIC") == 0;
}

// A layer's corners, the space they are compared in, and the form they are really in.
struct Corners {
    Dscoord tl{}, br{};
    const CoordSpace *space = nullptr;
    CoordSpace form{}; // borrows the strings of a record: never freed
};

void layer_corners(Algorithm *a, Stream *l, const Flags &f, Corners &c) {
    if (l->dshdr == nullptr || l->MultipleCoordspaces) {
        c.tl = l->TopLeftCorner;
        c.br = l->BottomRightCorner;
        c.space = &l->coordspace;
        c.form = layer_corners_form(a, l, true);
        return;
    }
    if (l->dshdr->algorithm != nullptr && f.look) {
        kestrum::algorithms::NestingGuard nesting;
        if (nesting.allowed() && extents(l->dshdr->algorithm, &c.tl, &c.br, f) == 0) {
            c.space = &l->dshdr->coordspace;
            c.form = l->dshdr->coordspace;
            return;
        }
    }
    setup_extents_from_dsh(l->dshdr, &c.tl, &c.br);
    c.space = &l->dshdr->coordspace;
    c.form = layer_corners_form(a, l, false);
}

int extents(Algorithm *a, Dscoord *tl, Dscoord *br, const Flags &f) {
    DatasetHeader temp{};
    temp.algorithm = a;
    const int32_t mode = a->surfaces ? a->surfaces->ColorMode : 0;
    KSS_setup_dsh_from_alg(&temp);
    if (a->surfaces != nullptr)
        a->surfaces->ColorMode = mode;
    temp.algorithm = nullptr;
    double min_x = DBL_MAX, min_y = DBL_MAX, max_x = -DBL_MAX, max_y = -DBL_MAX;
    bool any = false;
    const bool geodetic = is_geodetic(a->coordspace);
    const bool geodetic_en = geodetic && a->coordspace.coordinate_type == CoordSys_EN;
    for (Surface *s = a->surfaces; s != nullptr; s = s->next) {
        if (s->TurnedOff && !f.off_surfaces)
            continue;
        for (Stream *l = s->streams; l != nullptr; l = l->next) {
            if ((l->TurnedOff && !f.off_layers) ||
                (!stream_is_valid(l, s->ColorMode) && !f.invalid) ||
                (l->Type == Stream_Height && !f.height))
                continue;
            Corners c;
            layer_corners(a, l, f, c);
            if (!coordspaces_equal(c.space, &a->coordspace) && geodetic_en) {
                CoordSpace same = a->coordspace;
                same.coordinate_type = c.space->coordinate_type;
                if (!coordspaces_equal(c.space, &same)) {
                    Dscoord c1{}, c2{};
                    if (cvt_any_coord_to_coord(&c.form, &c.tl, &a->coordspace, &c1) == 0 &&
                        cvt_any_coord_to_coord(&c.form, &c.br, &a->coordspace, &c2) == 0) {
                        c.tl = c1;
                        c.br = c2;
                        c.form = a->coordspace;
                    }
                }
            }
            // The temporary header of a "GEODETIC" algorithm takes degrees, whichever its type.
            if (geodetic && c.form.coordinate_type == CoordSys_LL && is_geodetic(c.form)) {
                for (Dscoord *p : {&c.tl, &c.br}) {
                    p->x *= kRadToDeg;
                    p->y *= kRadToDeg;
                }
            }
            const bool link = l->Type == Stream_DynamicLink;
            if (!((!link && f.other) || (link && f.link)))
                continue;
            double x = 0, y = 0;
            if (cvt_coord_to_cell(&temp, &c.tl, &x, &y) == 0) {
                min_x = std::min(min_x, x);
                min_y = std::min(min_y, y);
                any = true;
            }
            if (cvt_coord_to_cell(&temp, &c.br, &x, &y) == 0) {
                max_x = std::max(max_x, x);
                max_y = std::max(max_y, y);
                any = true;
            }
        }
    }
    int result = 0;
    if (any && min_x != DBL_MAX && max_x != -DBL_MAX) {
        cvt_cell_to_coord(&temp, min_x, min_y, tl);
        cvt_cell_to_coord(&temp, max_x, max_y, br);
    } else {
        cvt_cell_to_coord(&temp, 0.0, 0.0, tl);
        *br = *tl;
        result = kss_error::no_dataset();
    }
    ef_dshdr_contents(&temp);
    return result;
}

} // namespace

extern "C" {

int KSM_calc_alg_abs_extents(Algorithm *a, Dscoord *tl, Dscoord *br, uint8_t other, uint8_t height,
                             uint8_t link, uint8_t look, uint8_t off_surfaces, uint8_t off_layers,
                             uint8_t invalid) {
    if (a == nullptr || tl == nullptr || br == nullptr)
        return kss_error::no_algorithm();
    return extents(a, tl, br, Flags{other, height, link, look, off_surfaces, off_layers, invalid});
}

int ksm_rethink_alg(Algorithm *a, int32_t w, int32_t h, double x, double y) {
    if (a == nullptr)
        return 0;
    if (a->ViewMode != ViewMode_Planimetric2D) {
        const double r = a->threed.WindowAspectRatio;
        const double q = (w / x) / (h / y);
        if (r > q) {
            a->OutputWidth = w;
            a->OutputHeight = static_cast<int32_t>(w / r * y / x);
        } else {
            a->OutputHeight = h;
            a->OutputWidth = static_cast<int32_t>(h * r * x / y);
        }
        a->DotsPerInchAcross = x;
        a->DotsPerInchDown = y;
        return 1;
    }
    int changed = a->OutputWidth != w || a->OutputHeight != h ? 1 : 0;
    a->OutputWidth = w;
    a->OutputHeight = h;
    double ctx = 0, cty = 0, cbx = 0, cby = 0, cw = 0, ch = 0;
    page_get_rotated_contents_from_alg(a, &ctx, &cty, &cbx, &cby, &cw, &ch);
    PageSize &p = a->pagesize;
    if (p.PageConstraint == PageConstraint_None) {
        const PageSize before = p;
        p.ContentExtents.TopLeftCorner.x = ctx;
        p.ContentExtents.TopLeftCorner.y = cty;
        p.ContentExtents.BottomRightCorner.x = cbx;
        p.ContentExtents.BottomRightCorner.y = cby;
        double mw = 0, mh = 0;
        page_check_get_extents(a, &mw, &mh);
        const double pw = p.PageWidth * 25.4, ph = p.PageHeight * 25.4;
        double scale = 0;
        if (ph != 0 && mh != 0 && pw / ph > mw / mh) {
            scale = mh * 1000 / ph;
            if (scale != 0 && mw * 1000 / scale > pw)
                scale = mw * 1000 / pw;
            p.TopBorder = p.BottomBorder = p.LeftBorder = 0;
            p.RightBorder = scale != 0 ? p.PageWidth - mw * 1000 / scale / 25.4 : 0;
        } else if (pw != 0) {
            scale = mw * 1000 / pw;
            if (scale != 0 && mh * 1000 / scale > ph)
                scale = mh * 1000 / ph;
            p.TopBorder = p.LeftBorder = p.RightBorder = 0;
            p.BottomBorder = scale != 0 ? p.PageHeight - mh * 1000 / scale / 25.4 : 0;
        }
        p.Scale = scale;
        double dw = 0, dh = 0;
        page_set_rotated_page_from_delta(a, &dw, &dh);
        if (dscoord_cmp(&before.PageExtents.TopLeftCorner, &p.PageExtents.TopLeftCorner) ||
            dscoord_cmp(&before.PageExtents.BottomRightCorner, &p.PageExtents.BottomRightCorner))
            changed = 1;
    }
    if (p.PageWidth != 0 && p.PageHeight != 0 && p.PageConstraint != PageConstraint_None) {
        const double u = w / x, v = h / y;
        const bool rotated = a->coordspace.rotation != 0.0;
        double e = 0, f = 0;
        if (rotated) {
            if (a->CanvasWidth == 0 || a->CanvasHeight == 0) {
                const int32_t enforce = a->EnforceAspect;
                a->EnforceAspect = 1;
                adjust_for_aspect(a, x, y);
                a->EnforceAspect = enforce;
            }
            e = a->CanvasWidth;
            f = a->CanvasHeight;
            if (e == 0 || f == 0) {
                e = u;
                f = v;
            }
        } else {
            e = std::fabs(a->TopLeftCorner.x - a->BottomRightCorner.x);
            f = std::fabs(a->TopLeftCorner.y - a->BottomRightCorner.y);
        }
        double g = 0, s = 0;
        double ew = 0, eh = 0;
        if (rotated)
            page_check_get_extents(a, &ew, &eh);
        const Extents &pe = p.PageExtents;
        // The scales along the axis that limits the page: its page extents' span, the canvas's
        // corners, the page's size and its two borders, and the extents of the rotated canvas.
        const auto along = [&](double page_from, double page_to, double canvas_from,
                               double canvas_to, double page_size, double border_a, double border_b,
                               double per, double canvas, double extent) {
            if (!rotated) {
                const double span = std::fabs(page_from - page_to);
                g = span != 0 ? std::fabs(canvas_from - canvas_to) / span : 0;
                s = page_size / per;
            } else {
                s = extent != 0 ? canvas / extent : 0;
                g = (page_size - border_a - border_b) / per;
            }
        };
        if (u / v > e / f)
            along(pe.TopLeftCorner.y, pe.BottomRightCorner.y, cty, cby, p.PageHeight, p.TopBorder,
                  p.BottomBorder, v, ch, eh);
        else
            along(pe.TopLeftCorner.x, pe.BottomRightCorner.x, ctx, cbx, p.PageWidth, p.LeftBorder,
                  p.RightBorder, u, cw, ew);
        double product = s * g;
        if (product == 0 || !std::isfinite(product))
            product = 1;
        a->DotsPerInchAcross = x / product;
        a->DotsPerInchDown = y / product;
    } else {
        a->DotsPerInchAcross = x;
        a->DotsPerInchDown = y;
    }
    return changed;
}

} // extern "C"
