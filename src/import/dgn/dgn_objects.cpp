#include "dgn_objects.h"

#include "kestrum/import/line_protocol.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/extents.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_object.h"

#include <algorithm>
#include <cmath>

namespace kestrum::imp::dgn {

namespace {

// Members go in front of the earlier ones: a group is written from its last member to its first.
void prepend(VectorObject *group, VectorObject *member) {
    v_add_obj(group->group.first, nullptr, member, &group->group.last, &group->group.first);
}

} // namespace

int pen_of_style(int style) {
    static const int kPens[8] = {0, 1, 11, 13, 18, 10, 22, 16};
    return kPens[style & 7];
}

ObjectConverter::ObjectConverter(Role role, int coordtype, const Options &options, VectorFile *file,
                                 Extents *extents, const Reader &reader, int elements)
    : role_(role), coordtype_(coordtype), o_(options), file_(file), extents_(extents),
      reader_(reader), elements_(elements) {}

ObjectConverter::~ObjectConverter() {
    if (group_)
        vf_obj(group_);
}

void ObjectConverter::style(VectorObject *o, const Display &display, bool colour_only) {
    if (!colour_only) {
        v_set_pen(o, pen_of_style(display.style));
        v_set_width(o, float(display.weight + 1));
    }
    if (display.colour == 0) {
        v_set_clr(o, -1, -1, -1);
        return;
    }
    if (reader_.colour_table().size() != 256 && !warned_ && role_ == Role::import) {
        std::printf("%s: WARNING: No Color table found using default color table.\nIf default "
                    "colors are incorrect attach a Color table to the dgn file.\n",
                    o_.program);
        warned_ = true;
    }
    Rgb c = colour_of(reader_.colour_table(), display.colour);
    if (c.r == 255 && c.g == 255 && c.b == 255)
        c = {254, 254, 254};
    v_set_clr(o, c.r, c.g, c.b);
}

VectorObject *ObjectConverter::lines(const Element &e, const Decoded &d, bool polygon,
                                     bool curved) {
    VectorObject *o = nullptr;
    if ((polygon ? vs_polygon(&o) : vs_poly(&o)) != 0 || o == nullptr) {
        std::printf(polygon ? "%s: WARNING: Error occurred during creation of POLYGON object\n"
                            : "%s: WARNING: Error occurred during creation of POLY object\n",
                    o_.program);
        return nullptr;
    }
    std::vector<KSVDPoint> pts(d.points.size() / 2);
    for (size_t k = 0; k < pts.size(); ++k)
        pts[k] = {d.points[2 * k], d.points[2 * k + 1]};
    vs_poly_pts(o, coordtype_, int(pts.size()), pts.data(), curved ? 1 : 0, 1);
    style(o, e.display);
    v_set_bounds(o, coordtype_);
    return o;
}

VectorObject *ObjectConverter::points(const Element &e, const Decoded &d) {
    VectorObject *g = nullptr;
    if (vs_group_allow_null(&g, nullptr, nullptr) != 0 || g == nullptr) {
        std::fprintf(stderr, "%s: WARNING: Error occurred during creation of GROUP object\n",
                     o_.program);
        return nullptr;
    }
    for (size_t k = 0; k + 1 < d.points.size(); k += 2) {
        VectorObject *p = nullptr;
        if (vs_point(&p, coordtype_, d.points[k], d.points[k + 1]) != 0 || p == nullptr) {
            std::printf("%s: WARNING: Error occurred during creation of POINT object\n",
                        o_.program);
            break;
        }
        style(p, e.display);
        prepend(g, p);
    }
    v_set_bounds(g, coordtype_);
    return g;
}

VectorObject *ObjectConverter::oval(const Element &e, double x1, double y1, double x2, double y2) {
    VectorObject *o = nullptr;
    if (vs_oval(&o, coordtype_, x1, y1, x2, y2) != 0 || o == nullptr) {
        std::printf("%s: WARNING: Error occurred during creation of OVAL object\n", o_.program);
        return nullptr;
    }
    style(o, e.display);
    v_set_bounds(o, coordtype_);
    return o;
}

VectorObject *ObjectConverter::text(const Element &e, const Decoded &d) {
    const bool import = role_ == Role::import;
    if (d.count <= 0) {
        if (import)
            std::printf("%s: WARNING: No characters for text...skipped\n", o_.program);
        return nullptr;
    }
    if (d.text.empty()) {
        std::printf("WARNING: No characters for text string; Element ignored\n");
        return nullptr;
    }
    if (reader_.three_d() && import)
        std::printf("Warning: Text Rotation set to 0, not yet supported on 3D files\n");
    float a = float(d.rotation) / 360000.0f;
    if (a > 360)
        a = float(std::fmod(std::floor(a), 360.0));
    const auto within = [a](float lo, float hi) { return a > lo && a < hi; };
    const bool steep =
        within(45, 135) || within(225, 315) || within(-135, -45) || within(-315, -225);
    double y = d.y;
    if (coordtype_ == CoordSys_EN) {
        if (steep)
            a = -a;
    } else if (steep) {
        y -= 2 * d.size / 3;
    }
    VectorObject *o = nullptr;
    if (vs_vtext(&o, coordtype_, d.x, y, d.size) != 0 || o == nullptr) {
        std::printf("%s: WARNING: Error occurred during creation of TEXT object\n", o_.program);
        return nullptr;
    }
    if (v_set_rotation(o, coordtype_, -a) != 0) {
        std::printf("%s: WARNING: Error occurred setting rotation of TEXT object\n", o_.program);
        vf_obj(o);
        return nullptr;
    }
    const int j = d.just;
    v_set_just(o, j == 6 || j == 8 ? 1 : (j >= 9 && j <= 12) || j == 14 ? 2 : 0);
    v_set_font(o, coordtype_, "Courier", 0);
    style(o, e.display, true);
    if (vs_string(o, coordtype_, d.text.c_str(), 0) != 0) {
        std::printf("%s: WARNING: Error occurred during set of STRING to TEXT object\n",
                    o_.program);
        return o;
    }
    v_set_bounds(o, coordtype_);
    return o;
}

VectorObject *ObjectConverter::build(const Element &e, const Decoded &d) {
    const bool import = role_ == Role::import;
    switch (d.kind) {
    case Kind::line:
    case Kind::line_string:
    case Kind::curve:
        return lines(e, d, false, false);
    case Kind::shape:
        return lines(e, d, true, false);
    case Kind::point_string:
        return e.display.solid ? points(e, d) : lines(e, d, false, false);
    case Kind::pole:
        if (!import)
            return lines(e, d, false, true);
        std::printf("%s: WARNING: Unable to import %s in Rel 4.x \n", o_.program, "BS_POLE");
        std::printf("%s: WARNING: Could not import %s\n", o_.program, "BS_POLE");
        return nullptr;
    case Kind::ellipse:
        if (d.rotation != 0 && import)
            std::printf("%s: WARNING: rotated ellipse element imported without rotation\n",
                        o_.program);
        return oval(e, d.x - d.a, d.y + d.b, d.x + d.a, d.y - d.b);
    case Kind::arc: {
        if (import) {
            std::printf("%s: WARNING: ARC element NOT imported\n", o_.program);
            return nullptr;
        }
        const double r = std::max(d.a, d.b);
        return oval(e, d.x - r, d.y + r, d.x + r, d.y - r);
    }
    case Kind::text:
        return text(e, d);
    case Kind::complex_chain:
    case Kind::complex_shape:
        inside_ = true;
        return nullptr;
    }
    return nullptr;
}

void ObjectConverter::finish(VectorObject *o) {
    v_set_bounds(o, coordtype_);
    const double x1 = std::min(o->x1, o->x2), x2 = std::max(o->x1, o->x2);
    const double y1 = std::max(o->y1, o->y2), y2 = std::min(o->y1, o->y2);
    Dscoord &tl = extents_->TopLeftCorner, &br = extents_->BottomRightCorner;
    if (!any_) {
        tl.x = x1, tl.y = y1, br.x = x2, br.y = y2;
        any_ = true;
    } else {
        tl.x = std::min(tl.x, x1), tl.y = std::max(tl.y, y1);
        br.x = std::max(br.x, x2), br.y = std::min(br.y, y2);
    }
    if (file_ != nullptr)
        vp_obj(file_, o);
    vf_obj(o);
    ++objects_;
}

void ObjectConverter::progress() {
    ++seen_;
    if (role_ == Role::import && elements_ > 0)
        ix_update_gauge(int(seen_ * 100.0 / elements_));
}

void ObjectConverter::begin(const Element &e) {
    if (e.complex && inside_ && group_ == nullptr) {
        if (vs_group_allow_null(&group_, nullptr, nullptr) != 0 || group_ == nullptr) {
            group_ = nullptr;
            std::fprintf(stderr, "%s: WARNING: Error occurred during creation of GROUP object\n",
                         o_.program);
            ok_ = false;
        }
    }
}

void ObjectConverter::element(const Element &e, const Decoded *d) {
    VectorObject *o = d ? build(e, *d) : nullptr;
    if (e.complex && inside_ && group_ != nullptr) {
        if (o)
            prepend(group_, o);
    } else {
        if (!e.complex && inside_ && group_ != nullptr) {
            if (e.type != 12 && e.type != 14)
                inside_ = false;
            if (group_->group.first != nullptr)
                finish(group_);
            else
                vf_obj(group_);
            group_ = nullptr;
        }
        if (o)
            finish(o);
    }
    progress();
}

void ObjectConverter::deleted() {
    progress();
}

void ObjectConverter::end() {
    if (group_ != nullptr) {
        if (group_->group.first != nullptr)
            finish(group_);
        else
            vf_obj(group_);
        group_ = nullptr;
    }
}

} // namespace kestrum::imp::dgn
