// Clip regions of mosaic images: each image's "Image Clip" polygon stops part-way into the
// overlap with each of its nearest neighbours, so that one seam shows instead of a blended band.

#include "kestrum_ng/ksm_balance.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/msstats.h"
#include "kestrum/records/region_list.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Cuts each image of a mosaic back to a four-cornered polygon that ends inside its overlaps, and
// stores that polygon in the image's header. calculate_clips drives three passes over m_files: it
// opens each header and reads the valid edges from the "Image" region, works out a clip per image
// and reconciles the clips, then writes them. compute_clip_region uses just the images' edges, but
// validate_all_clip_regions moves the clips of neighbours too, so no clip may be written before it
// has finished. Each image counts in its own cells, so a position passes through get_location
// before it is compared with another image's numbers.
constexpr char kImage[] = "Image";
constexpr char kImageClip[] = "Image Clip";

// Truncates toward zero, so 812.9 gives 812 and -3.7 gives -3. The clamp comes before the cast
// because converting a double that does not fit an int is undefined; NaN and infinities become 0.
int trunc_int(double v) {
    return std::isfinite(v) ? static_cast<int>(std::trunc(std::clamp(v, -2e9, 2e9))) : 0;
}

} // namespace

// Maps a cell position of a to the matching cell position of b by way of a ground coordinate
// expressed in b's coordinate space. Both headers must be open whenever a and b differ.
void CKSMBalanceUt::get_location(BalanceFileStruct *a, BalanceFileStruct *b, double x, double y,
                                 double *outX, double *outY) {
    // The same image, or no target, needs no conversion, and the headers are not touched.
    if (b == a || b == nullptr) {
        *outX = x;
        *outY = y;
        return;
    }
    Dscoord coord{};
    if (cvt_cell_to_any_coord(a->header, x, y, &b->header->coordspace, &coord) != 0) {
        report_error("Unable to convert from cell to coordinate between images:\n%s\n",
                     KSS_error_text());
        // On failure the outputs keep what the caller put there, so callers have to initialise
        // them before the call.
        return;
    }
    double cx = 0, cy = 0;
    // Latitude and longitude come in radians.
    if (cvt_header_coord_to_cell(b->header, &coord, &cx, &cy) != 0) {
        report_error("Unable to convert to cell from coordinate between images:\n%s\n",
                     KSS_error_text());
        return;
    }
    *outX = cx;
    *outY = cy;
}

// Halves in floating point, so edges 100 and 301 give 200.5 before the position is carried into
// b's cells.
void CKSMBalanceUt::get_center(BalanceFileStruct *a, BalanceFileStruct *b, double *x, double *y) {
    get_location(a, b, a->left + (a->right - a->left) * 0.5, a->top + (a->bottom - a->top) * 0.5, x,
                 y);
}

// Reads one corner of the "Image" polygon into two edges. A null vertex, which RegionVertex
// returns for a ring that is too short, is reported and leaves both edges as they were.
void CKSMBalanceUt::get_image_edge(BalanceFileStruct *e, RegionPoint *vertex, int *x, int *y) {
    if (vertex == nullptr) {
        report_error("For the image:%s\nThe '%s' region does not have sufficient points, "
                     "possibly because it was edited.\nThe image needs to be reanalyzed to "
                     "update the region.\n",
                     e->name, kImage);
        return;
    }
    *x = trunc_int(vertex->x);
    *y = trunc_int(vertex->y);
}

// Returns 0 on every path, so a caller learns of failures through the reported errors and not
// through the result.
int CKSMBalanceUt::calculate_clips() {
    // The colour table is loaded once and kept in m_colours for later runs. Without it
    // update_clip_region falls back to a fixed colour.
    if (m_colours == nullptr && eg_lut_standard(&m_colours, "pseudocolor") != 0)
        m_colours = nullptr;
    const size_t n = m_files.size();
    // Closes what has been opened so far, on the error exits as well as at the end. Entries whose
    // header is still null are skipped, so it can run after a partial opening pass.
    auto release = [&] {
        for (size_t i = 0; i < n; ++i) {
            BalanceFileStruct *e = m_files[i];
            if (e->header == nullptr)
                continue;
            // The layer list is updated while the header is still attached to the entry, hence
            // before ef_dshdr.
            if (m_files.LayerListPtr() != nullptr)
                m_files.UpdateLayerListDatasetHeader(*e);
            ef_dshdr(e->header);
            e->header = nullptr;
            // image_region points into the header just freed, so it has to be dropped with it.
            e->image_region = nullptr;
        }
    };
    for (size_t i = 0; i < n; ++i) {
        BalanceFileStruct *e = m_files[i];
        report_status(static_cast<int>(50 * i / n), "\nprocessing file %s", e->name);
        const size_t length = e->name != nullptr ? std::strlen(e->name) : 0;
        // An algorithm's regions live in the header beside it, so the entry is renamed for good:
        // scene.alg becomes scene_vds.kss. The new name is built before e->name is freed because
        // it may be built from that very string.
        if (length > 4 && KSS_strcasecmp(e->name + length - 4, ".alg") == 0) {
            char *stem = KSM_strip_ext(e->name);
            const std::string target = std::string(stem != nullptr ? stem : e->name) + "_vds.kss";
            safe_free(stem);
            safe_free(e->name);
            e->name = strsave(target.c_str());
        }
        if (eg_dshdr(&e->header, e->name != nullptr ? e->name : "") != 0 || e->header == nullptr) {
            e->header = nullptr;
            report_error("Unable to open image header:\n%s\n", KSS_error_text());
            release();
            return 0;
        }
        if (e->header->DataType != DataType_Raster) {
            report_error("Not a raster image file: %s\nOnly raster (not vector) files can be "
                         "balanced.\n",
                         e->name);
            release();
            return 0;
        }
        e->image_region = nullptr;
        // The first region with the exact name wins. update_stats writes this region, with its
        // corners in the order read below.
        for (RegionInfo *r = e->header->rasterinfo.regions; r != nullptr; r = r->next)
            if (r->RegionName != nullptr && std::strcmp(r->RegionName, kImage) == 0) {
                e->image_region = r;
                break;
            }
        if (e->image_region == nullptr) {
            char *file = KSM_get_filename(e->name);
            report_error("Image file %s is missing the '%s' region\nUnable to find the required "
                         "image region. Re-run analysis phase.\n",
                         file != nullptr ? file : e->name, kImage);
            safe_free(file);
            release();
            return 0;
        }
        // The four corners run top left, top right, bottom right, bottom left. Each edge is set
        // twice and the later corner wins: top comes from vertex 2, right from vertex 3, bottom
        // and left from vertex 4.
        get_image_edge(e, KSM::RegionVertex(e->image_region, 1), &e->left, &e->top);
        get_image_edge(e, KSM::RegionVertex(e->image_region, 2), &e->right, &e->top);
        get_image_edge(e, KSM::RegionVertex(e->image_region, 3), &e->right, &e->bottom);
        get_image_edge(e, KSM::RegionVertex(e->image_region, 4), &e->left, &e->bottom);
        // Later code relies on top <= bottom and left <= right, so a polygon drawn the other way
        // round is put in order here.
        if (e->top > e->bottom)
            std::swap(e->top, e->bottom);
        if (e->left > e->right)
            std::swap(e->left, e->right);
    }
    for (size_t i = 0; i < n; ++i)
        compute_clip_region(m_files[i]);
    // Needs the neighbours and first clips of all images, since it follows links from one image to
    // the next and alters both ends.
    validate_all_clip_regions();
    for (size_t i = 0; i < n; ++i) {
        report_status(static_cast<int>(50 * i / n), "\nprocessing file %s", m_files[i]->name);
        update_clip_region(m_files[i], static_cast<int>(i));
    }
    release();
    return 0;
}

// Starts from the full valid area, picks at most one neighbour per side, then pulls each side that
// has one into the overlap. Everything is computed in the cells of s; a side without a neighbour
// stays on the image's edge.
void CKSMBalanceUt::compute_clip_region(BalanceFileStruct *s) {
    const int T = s->top, L = s->left, B = s->bottom, R = s->right;
    s->clip_tl_y = s->clip_tr_y = T;
    s->clip_br_y = s->clip_bl_y = B;
    s->clip_left_x = L;
    s->clip_right_x = R;
    s->left_neighbour = s->right_neighbour = s->top_neighbour = s->bottom_neighbour = nullptr;
    s->left_distance = s->right_distance = s->top_distance = s->bottom_distance = FLT_MAX;
    double cx = 0, cy = 0;
    get_center(s, s, &cx, &cy);
    for (size_t i = 0; i < m_files.size(); ++i) {
        BalanceFileStruct *o = m_files[i];
        if (o == s)
            continue;
        double ox = 0, oy = 0, oL = 0, oT = 0, oR = 0, oB = 0;
        get_center(o, s, &ox, &oy);
        get_location(o, s, o->left, o->top, &oL, &oT);
        get_location(o, s, o->right, o->bottom, &oR, &oB);
        // An image that covers s completely, or lies completely within it, has no side to share a
        // seam with and cannot be a neighbour. Equal edges count as covering, so an exact
        // duplicate is skipped too.
        if ((oL <= L && R <= oR && oT <= T && B <= oB) ||
            (oL >= L && R >= oR && oT >= T && B >= oB))
            continue;
        // The squared distance between centres is enough for ranking, so no root is taken.
        const double dx = cx - ox, dy = cy - oy, d = dx * dx + dy * dy;
        auto take = [&](BalanceFileStruct *&link, float &kept) {
            if (link == nullptr || d < kept) {
                link = o;
                kept = static_cast<float>(d);
            }
        };
        // A left neighbour has its centre to the left, is offset more across than down, reaches
        // past the left edge of s and has its centre within the rows of s. With s spanning 0 to
        // 1000 both ways, a centre at (-300, 450) gives dx 800 and dy 50 and qualifies if its
        // right edge lies beyond 0. An offset of exactly 45 degrees matches no side.
        if (ox < cx && std::fabs(dx) > std::fabs(dy) && oR > L && T < oy && oy < B)
            take(s->left_neighbour, s->left_distance);
        if (ox > cx && std::fabs(dx) > std::fabs(dy) && R > oL && T < oy && oy < B)
            take(s->right_neighbour, s->right_distance);
        if (oy < cy && std::fabs(dx) < std::fabs(dy) && T < oB && L < ox && ox < R)
            take(s->top_neighbour, s->top_distance);
        if (oy > cy && std::fabs(dx) < std::fabs(dy) && B > oT && L < ox && ox < R)
            take(s->bottom_neighbour, s->bottom_distance);
    }
    // Keeps the clip 12.5 cells beyond the middle of an overlap v, so that two images cut this way
    // still share about 25 cells. At v <= 25 it returns v / 2, which cancels the cut and leaves
    // the side on the image's edge.
    auto half = [](double v) { return v > 25 ? 12.5 : v / 2; };
    if (BalanceFileStruct *o = s->left_neighbour) {
        double x = 0, y = 0;
        get_location(o, s, o->right, o->top, &x, &y);
        const double v = x - L;
        // With L = 100 and the neighbour ending at 300, v is 200 and the clip goes to 100 + 100 -
        // 12.5 = 187.5, stored as 187.
        if (v > 0)
            s->clip_left_x = trunc_int(L + v / 2 - half(v));
    }
    if (BalanceFileStruct *o = s->right_neighbour) {
        double x = 0, y = 0;
        get_location(o, s, o->left, o->top, &x, &y);
        const double v = R - x;
        // The mirrored case: R = 1000 and a neighbour starting at 800 give 1000 - 100 + 12.5 =
        // 912.5, stored as 912.
        if (v > 0)
            s->clip_right_x = trunc_int(R - v / 2 + half(v));
    }
    // The seam to the image above is a slanted line, falling from left to right through the
    // overlap. It is evaluated at the clipped left and right sides, so those must be settled
    // first.
    if (BalanceFileStruct *o = s->top_neighbour) {
        double x1 = 0, y1 = 0, x2 = 0, y = 0;
        get_location(o, s, o->left, o->bottom, &x1, &y1);
        get_location(o, s, o->right, o->bottom, &x2, &y);
        const double v = y - T;
        // An overlap of 25 rows or fewer is left uncut.
        if (v > 25) {
            const double xa = std::min<double>(L, x1), xb = std::max<double>(R, x2);
            // In a deep overlap a quarter is kept free at each end. For T = 0 and y = 400 the line
            // runs from 100 to 300 instead of from 0 to 400.
            const double Y1 = v > 250 ? T + v / 4 : T, Y2 = v > 250 ? y - v / 4 : y;
            // A side whose ends coincide keeps its flat line.
            const double m = xa != xb ? (Y1 - Y2) / (xa - xb) : 0.0;
            // Lifting the right end by 50 makes this edge parallel to the one the upper image gets
            // below, 50 rows apart. With columns 0 to 1000 and the line from 100 to 300, the
            // corners become 100 on the left and 250 on the right.
            s->clip_tr_y = trunc_int(Y1 + m * (s->clip_right_x - xa) - 50);
            s->clip_tl_y = trunc_int(Y1 + m * (s->clip_left_x - xa));
        }
    }
    if (BalanceFileStruct *o = s->bottom_neighbour) {
        double x1 = 0, y1 = 0, x2 = 0, y = 0;
        get_location(o, s, o->left, o->top, &x1, &y1);
        get_location(o, s, o->right, o->top, &x2, &y);
        const double v = B - y;
        if (v > 25) {
            const double xa = std::min<double>(L, x1), xb = std::max<double>(R, x2);
            const double Y1 = v > 250 ? y + v / 4 : y, Y2 = v > 250 ? B - v / 4 : B;
            const double m = xa != xb ? (Y1 - Y2) / (xa - xb) : 0.0;
            // Here the left end is lowered by 50 instead. For an upper image with B = 1000 and a
            // neighbour starting at row 600, the line runs from 700 to 900 and the corners become
            // 750 and 900. The lower image's 100 and 250 are rows 700 and 850 here, so both share
            // 50 rows along the whole seam.
            s->clip_bl_y = trunc_int(Y1 + m * (s->clip_left_x - xa) + 50);
            s->clip_br_y = trunc_int(Y1 + m * (s->clip_right_x - xa));
        }
    }
}

// Widens the clip to the left as far as column x and does not narrow it. Returns 0 when x lies at
// or beyond the image's left edge, which tells the caller that s has no more data to give and the
// neighbour must fill in.
int CKSMBalanceUt::stretch_clip_left(BalanceFileStruct *s, double x) {
    int result = 1;
    if (x <= s->left) {
        x = s->left;
        result = 0;
    }
    if (x > s->clip_left_x)
        return result;
    const int span = s->clip_right_x - s->clip_left_x;
    // Extends the top edge along its own slope so that the widened clip keeps its slant. With
    // corners (200, 100) and (1200, 200), x = 100 gives 100 + 0.1 * -100 = 90.
    double y = span != 0 ? s->clip_tl_y + static_cast<double>(s->clip_tr_y - s->clip_tl_y) / span *
                                              (x - s->clip_left_x)
                         : s->clip_tl_y;
    if (y < s->top)
        y = s->top;
    // The corner may only move up, so a slope that falls toward the left does not take rows away.
    if (y < s->clip_tl_y)
        s->clip_tl_y = trunc_int(y);
    // Stored last, because the slope above is measured from the old left side.
    s->clip_left_x = trunc_int(x);
    return result;
}

// The mirror of stretch_clip_left. It extends the bottom edge instead of the top and moves just
// the lower right corner: bottom corners (0, 700) and (800, 780) with x = 900 give row 790.
int CKSMBalanceUt::stretch_clip_right(BalanceFileStruct *s, double x) {
    int result = 1;
    if (x >= s->right) {
        x = s->right;
        result = 0;
    }
    if (x < s->clip_right_x)
        return result;
    const int span = s->clip_right_x - s->clip_left_x;
    double y = span != 0 ? s->clip_br_y + static_cast<double>(s->clip_br_y - s->clip_bl_y) / span *
                                              (x - s->clip_right_x)
                         : s->clip_br_y;
    if (y > s->bottom)
        y = s->bottom;
    if (y > s->clip_br_y)
        s->clip_br_y = trunc_int(y);
    s->clip_right_x = trunc_int(x);
    return result;
}

// Closes gaps left where the neighbour relation is not mutual: s may have been cut against an
// image that was itself cut against a third one. Images are handled in list order and each sees
// the changes made for those before it.
void CKSMBalanceUt::validate_all_clip_regions() {
    const size_t n = m_files.size();
    double x = 0, y = 0, x2 = 0, y2 = 0;
    for (size_t i = 0; i < n; ++i) {
        BalanceFileStruct *s = m_files[i];
        // l was cut against r and not against s, so s has to reach as far left as r's clip does to
        // meet l.
        if (BalanceFileStruct *l = s->left_neighbour;
            l != nullptr && l->right_neighbour != nullptr && l->right_neighbour != s) {
            BalanceFileStruct *r = l->right_neighbour;
            x = r->clip_left_x, y = r->clip_tl_y;
            get_location(r, s, r->clip_left_x, r->clip_tl_y, &x, &y);
            if (stretch_clip_left(s, x) == 0) {
                x2 = s->clip_left_x, y2 = s->clip_tl_y;
                get_location(s, l, s->clip_left_x, s->clip_tl_y, &x2, &y2);
                // s ran out of data before reaching that column, so l is widened to 25 cells past
                // the left side of s.
                stretch_clip_right(l, x2 + 25);
            }
        }
        if (BalanceFileStruct *r = s->right_neighbour;
            r != nullptr && r->left_neighbour != nullptr && r->left_neighbour != s) {
            BalanceFileStruct *l = r->left_neighbour;
            x = l->clip_right_x, y = l->clip_tr_y;
            get_location(l, s, l->clip_right_x, l->clip_tr_y, &x, &y);
            if (stretch_clip_right(s, x) == 0) {
                x2 = s->clip_right_x, y2 = s->clip_tr_y;
                get_location(s, r, s->clip_right_x, s->clip_tr_y, &x2, &y2);
                stretch_clip_left(r, x2 - 25);
            }
        }
        // Unlike the left and right cases, this one also applies when b has no top neighbour at
        // all.
        if (BalanceFileStruct *b = s->bottom_neighbour; b != nullptr && b->top_neighbour != s) {
            double xl = b->clip_left_x, yl = b->clip_tl_y, xr = b->clip_right_x, yr = b->clip_tr_y;
            get_location(b, s, b->clip_left_x, b->clip_tl_y, &xl, &yl);
            get_location(b, s, b->clip_right_x, b->clip_tr_y, &xr, &yr);
            // The top edge of b as a line in the cells of s, evaluated at the sides of s and
            // lowered by 25 rows so that the two overlap.
            const double m = xl != xr ? (yl - yr) / (xl - xr) : 0.0;
            const double yL = yr + m * (s->clip_left_x - xr) + 25;
            const double yR = yr + m * (s->clip_right_x - xr) + 25;
            bool adjust = false;
            // The bottom edge moves down only. With bottom = 1000 and a corner at 880, a target of
            // 925 is taken as it is, while 1010 stops at 1000 and leaves a shortfall for b to
            // cover.
            if (yR < s->bottom && yR > s->clip_br_y)
                s->clip_br_y = trunc_int(yR);
            else if (yR >= s->bottom)
                s->clip_br_y = s->bottom, adjust = true;
            if (yL < s->bottom && yL > s->clip_bl_y)
                s->clip_bl_y = trunc_int(yL);
            else if (yL >= s->bottom)
                s->clip_bl_y = s->bottom, adjust = true;
            if (adjust) {
                const int span = s->clip_right_x - s->clip_left_x;
                // The slope is taken from the corners just moved, so b is fitted to the final
                // bottom edge of s, 25 rows above it.
                const double sm =
                    span != 0 ? static_cast<double>(s->clip_br_y - s->clip_bl_y) / span : 0.0;
                double ax = xl, ay = s->clip_bl_y + sm * (xl - s->clip_left_x) - 25;
                double bx = xr, by = s->clip_bl_y + sm * (xr - s->clip_left_x) - 25;
                double y1 = ay, y2b = by, t = 0;
                get_location(s, b, ax, ay, &t, &y1);
                get_location(s, b, bx, by, &t, &y2b);
                // b's corners may only rise, and no higher than its own valid top.
                b->clip_tl_y =
                    trunc_int(std::max<double>(b->top, std::min<double>(b->clip_tl_y, y1)));
                b->clip_tr_y =
                    trunc_int(std::max<double>(b->top, std::min<double>(b->clip_tr_y, y2b)));
            }
        }
        // The same repair upwards. Rows shrink toward the top, so the 25 rows are subtracted and
        // the minimum and maximum change places.
        if (BalanceFileStruct *t = s->top_neighbour; t != nullptr && t->bottom_neighbour != s) {
            double xl = t->clip_left_x, yl = t->clip_bl_y, xr = t->clip_right_x, yr = t->clip_br_y;
            get_location(t, s, t->clip_left_x, t->clip_bl_y, &xl, &yl);
            get_location(t, s, t->clip_right_x, t->clip_br_y, &xr, &yr);
            const double m = xl != xr ? (yl - yr) / (xl - xr) : 0.0;
            const double yL = yr + m * (s->clip_left_x - xr) - 25;
            const double yR = yr + m * (s->clip_right_x - xr) - 25;
            bool adjust = false;
            if (s->top < yL && yL < s->clip_tl_y)
                s->clip_tl_y = trunc_int(yL);
            else if (yL <= s->top)
                s->clip_tl_y = s->top, adjust = true;
            if (s->top < yR && yR < s->clip_tr_y)
                s->clip_tr_y = trunc_int(yR);
            else if (yR <= s->top)
                s->clip_tr_y = s->top, adjust = true;
            if (adjust) {
                const int span = s->clip_right_x - s->clip_left_x;
                const double sm =
                    span != 0 ? static_cast<double>(s->clip_tr_y - s->clip_tl_y) / span : 0.0;
                double ay = s->clip_tl_y + sm * (xl - s->clip_left_x) + 25;
                double by = s->clip_tl_y + sm * (xr - s->clip_left_x) + 25;
                double y1 = ay, y2b = by, tx = 0;
                get_location(s, t, xl, ay, &tx, &y1);
                get_location(s, t, xr, by, &tx, &y2b);
                t->clip_bl_y =
                    trunc_int(std::min<double>(t->bottom, std::max<double>(t->clip_bl_y, y1)));
                t->clip_br_y =
                    trunc_int(std::min<double>(t->bottom, std::max<double>(t->clip_br_y, y2b)));
            }
        }
    }
    // Looks at the upper left corner, where s, the image t above it and t's left neighbour meet.
    // If t sticks out to the left of s, a hole can remain below t. This reads the clips as the
    // first pass left them, so it has to follow it.
    for (size_t i = 0; i < n; ++i) {
        BalanceFileStruct *s = m_files[i];
        BalanceFileStruct *t = s->top_neighbour;
        if (t == nullptr || s->left_neighbour == nullptr || t->left_neighbour == nullptr)
            continue;
        BalanceFileStruct *tl = t->left_neighbour;
        x = t->clip_left_x, y = t->clip_br_y;
        get_location(t, s, t->clip_left_x, t->clip_br_y, &x, &y);
        if (x < s->clip_left_x) {
            x2 = tl->clip_right_x, y2 = tl->clip_bl_y;
            get_location(tl, s, tl->clip_right_x, tl->clip_bl_y, &x2, &y2);
            if (x2 < s->clip_left_x && stretch_clip_left(s, x2 - 25) == 0) {
                double x3 = s->clip_left_x, y3 = s->clip_tl_y;
                get_location(s, tl, s->clip_left_x, s->clip_tl_y, &x3, &y3);
                stretch_clip_right(tl, x3 + 25);
            }
        }
    }
    // The same for the upper right corner. With the right side of s at 900, t's at 950 and tr
    // starting at 920, s is stretched to 945; if its data ends at 940 it stops there and tr is
    // widened to 25 cells inside that column.
    for (size_t i = 0; i < n; ++i) {
        BalanceFileStruct *s = m_files[i];
        BalanceFileStruct *t = s->top_neighbour;
        if (t == nullptr || s->right_neighbour == nullptr || t->right_neighbour == nullptr)
            continue;
        BalanceFileStruct *tr = t->right_neighbour;
        x = t->clip_right_x, y = t->clip_bl_y;
        get_location(t, s, t->clip_right_x, t->clip_bl_y, &x, &y);
        if (x > s->clip_right_x) {
            x2 = tr->clip_left_x, y2 = tr->clip_br_y;
            get_location(tr, s, tr->clip_left_x, tr->clip_br_y, &x2, &y2);
            if (x2 > s->clip_right_x && stretch_clip_right(s, x2 + 25) == 0) {
                double x3 = s->clip_right_x, y3 = s->clip_tr_y;
                get_location(s, tr, s->clip_right_x, s->clip_tr_y, &x3, &y3);
                stretch_clip_left(tr, x3 - 25);
            }
        }
    }
}

// Stores the clip as a polygon region and writes the header to disk. position is the image's place
// in the list and serves just to choose a colour.
void CKSMBalanceUt::update_clip_region(BalanceFileStruct *e, int position) {
    if (e->header == nullptr)
        return;
    RegionInfo *r = nullptr;
    ea_regioninfo(&r);
    r->Type = Region_Polygon;
    safe_free(r->RegionName);
    r->RegionName = strsave(kImageClip);
    const int n = static_cast<int>(m_files.size());
    if (m_colours != nullptr && m_colours->entries != nullptr && m_colours->NrEntries > 0) {
        // Spreads the images evenly over the table: with 256 entries and four images the indices
        // are 0, 85, 170 and 255.
        const int entries = m_colours->NrEntries;
        // A single image takes the first entry.
        const int index = n > 1 ? (entries - 1) * position / (n - 1) : 0;
        const LutEntry &c = m_colours->entries[std::clamp(index, 0, entries - 1)];
        r->colour = RGBcolour{c.red, c.green, c.blue};
    } else {
        r->colour = RGBcolour{0xFE01, 0, 0};
    }
    ea_msstats(&r->stats);
    r->stats->SubsampleRate = 1;
    r->stats->PriorProbability = 0;
    r->stats->NumberOfBands = e->header->rasterinfo.NrOfBands;
    auto *ring = static_cast<SubRegion *>(malloc_or_die(sizeof(SubRegion)));
    ring->next = nullptr;
    // Corners go round the ring from the top left by way of the top right, in the same order as
    // the "Image" region.
    const double xs[4] = {static_cast<double>(e->clip_left_x), static_cast<double>(e->clip_right_x),
                          static_cast<double>(e->clip_right_x),
                          static_cast<double>(e->clip_left_x)};
    const double ys[4] = {static_cast<double>(e->clip_tl_y), static_cast<double>(e->clip_tr_y),
                          static_cast<double>(e->clip_br_y), static_cast<double>(e->clip_bl_y)};
    // tail points at the link to fill next, so the first point lands in ring->points without a
    // special case.
    RegionPoint **tail = &ring->points;
    for (int k = 0; k < 4; ++k) {
        auto *p = static_cast<RegionPoint *>(malloc_or_die(sizeof(RegionPoint)));
        p->next = nullptr;
        p->x = xs[k];
        p->y = ys[k];
        *tail = p;
        tail = &p->next;
    }
    r->subregions = ring;
    // Removing the old region first lets a repeated run replace the clip instead of adding a
    // second one of the same name.
    KSS_delete_region(e->header, kImageClip);
    e->image_region = nullptr; // the list changed under it
    if (KSS_add_region(e->header, r) != 0) {
        report_error("For region: %s:\n%s\nUnable to add region to image header file.\n",
                     kImageClip, KSS_error_text());
        // The header did not take the region, so it still belongs to this function and is freed
        // here.
        ef_regioninfo(r);
        return;
    }
    // For an algorithm e->name is already the _vds.kss header, so the algorithm file itself is not
    // written.
    if (ep_dshdr(e->header, e->name) != 0)
        report_error("%s:\n%s\nUnable to update image header file on disk with Image Clip "
                     "region.\n",
                     e->name, KSS_error_text());
}
