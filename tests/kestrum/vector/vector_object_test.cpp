// Vector objects: constructors, setters, point editing, lists, deep copies and group splitting.

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/vector/vector_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The caller owns the result and releases it with vf_obj, or through the list or group it was
// linked into.
VectorObject *point(double x, double y) {
    VectorObject *o = nullptr;
    vs_point(&o, CoordSys_EN, x, y);
    return o;
}

// Starts from an empty line and appends the points in one call. The vector is taken by value so
// that data() yields the non-const pointer passed on.
VectorObject *line(std::vector<KSVDPoint> pts) {
    VectorObject *o = nullptr;
    vs_poly(&o);
    vs_poly_pts(o, CoordSys_EN, static_cast<int>(pts.size()), pts.data(), 0, 0);
    return o;
}

// Follows next links only, so it gives the forward order and says nothing about prev;
// expect_linked covers that side. A null first gives an empty vector.
std::vector<VectorObject *> list_of(VectorObject *first) {
    std::vector<VectorObject *> out;
    for (VectorObject *o = first; o; o = o->next)
        out.push_back(o);
    return out;
}

// A list is consistent when every link has its back link and the ends are the list's ends.
void expect_linked(VectorObject *last, VectorObject *first) {
    std::vector<VectorObject *> forward = list_of(first);
    // Must come before front() and back(), which are undefined on an empty vector. A fatal
    // assertion here leaves only this helper, and the calling test runs on.
    ASSERT_FALSE(forward.empty());
    EXPECT_EQ(forward.front()->prev, nullptr);
    EXPECT_EQ(forward.back(), last);
    for (size_t i = 1; i < forward.size(); ++i)
        EXPECT_EQ(forward[i]->prev, forward[i - 1]);
}

TEST(VectorObject, ConstructorsSetDefaultsAndBoxes) {
    VectorObject *box = nullptr;
    // The first corner has the larger x, so a constructor that sorted its corners would store x1
    // as 0 instead of 10.
    ASSERT_EQ(vs_box(&box, CoordSys_EN, 10, 0, 0, 10), 0);
    EXPECT_EQ(box->type, VOBJ_BOX);
    EXPECT_EQ(box->poly.closed, 1);
    EXPECT_EQ(box->poly.is_box, 1);
    EXPECT_FLOAT_EQ(box->poly.width, 1.0f);
    EXPECT_EQ(box->poly.clr[0], -1);
    // The corners keep their order; the position is the first corner.
    EXPECT_EQ(box->x1, 10);
    EXPECT_EQ(box->y2, 10);
    EXPECT_EQ(box->x, 10);
    VectorObject *map = nullptr;
    vs_map_box(&map, CoordSys_EN, 0, 1, 1, 0);
    EXPECT_EQ(map->poly.is_map, 1);
    VectorObject *text = nullptr;
    vs_text(&text, CoordSys_EN, 1, 2, -5);
    // The constructor drops the sign of the size, so -5 is stored as 5.
    EXPECT_FLOAT_EQ(text->text.size, 5);
    EXPECT_STRNE(text->text.font, nullptr);
    EXPECT_EQ(text->x1, 1);
    // No string has been set yet, so the box is just the position (1, 2).
    EXPECT_EQ(text->y2, 2);
    VectorObject *polygon = nullptr;
    vs_map_polygon(&polygon);
    EXPECT_EQ(polygon->poly.closed, 1);
    EXPECT_EQ(polygon->poly.is_map, 1);
    VectorObject *group = nullptr;
    // The end members are passed last first, then first. A null last member is refused with 138,
    // so box stays with the test and is freed in the loop below.
    EXPECT_EQ(vs_group(&group, CoordSys_EN, nullptr, box), 138);
    for (VectorObject *o : {box, map, text, polygon})
        vf_obj(o);
}

TEST(VectorObject, Setters) {
    VectorObject *p = point(1, 1);
    // The component 300 is out of range, yet the call returns 0. clr[1] also reads -1 although a
    // valid 0 was passed for it, so one bad component discards the whole colour.
    EXPECT_EQ(v_set_clr(p, 300, 0, 0), 0);
    EXPECT_EQ(p->point.clr[0], -1);
    EXPECT_EQ(p->point.clr[1], -1);
    v_set_clr(p, 1, 2, 3);
    EXPECT_EQ(p->point.clr[2], 3);
    v_set_pen(p, -4);
    EXPECT_EQ(p->point.pen, 0);

    VectorObject *t = nullptr;
    vs_vtext(&t, CoordSys_EN, 0, 0, 10);
    v_set_just(t, 5);
    EXPECT_EQ(t->text.just, 0);
    // Style 7 ends up as 0 while -1 is stored as given, so a negative style is a legal value here,
    // not an error.
    v_set_font(t, CoordSys_EN, "Courier", 7);
    EXPECT_EQ(t->text.font_style, 0);
    v_set_font(t, CoordSys_EN, "Courier", -1);
    EXPECT_EQ(t->text.font_style, -1);
    // Unlike the constructor, the setter does not take the magnitude: -1 is refused with 138 and
    // the size stays 10.
    EXPECT_EQ(v_set_text_size(t, CoordSys_EN, -1), 138);
    EXPECT_FLOAT_EQ(t->text.size, 10);

    VectorObject *l = line({{0, 0}, {1, 1}});
    // A negative width results in 1, not in its magnitude 3.
    v_set_width(l, -3);
    EXPECT_FLOAT_EQ(l->poly.width, 1);
    v_set_fill(l, -2);
    EXPECT_EQ(l->poly.fill, 0);
    // The last argument chooses between replacing (0) and appending (1), which is how "one" and
    // "two" join into "onetwo".
    v_set_attrib(l, "one", 0);
    v_set_attrib(l, "two", 1);
    EXPECT_STREQ(l->attrib, "onetwo");

    // On a group the setters reach every member and leave the group alone.
    l->next = p;
    // Members need links in both directions before vs_group takes them; here l is the first member
    // and p the last.
    p->prev = l;
    VectorObject *g = nullptr;
    ASSERT_EQ(vs_group(&g, CoordSys_EN, p, l), 0);
    EXPECT_EQ(v_set_pen(g, 9), 0);
    EXPECT_EQ(l->poly.pen, 9);
    EXPECT_EQ(p->point.pen, 9);
    // An unknown kind.
    g->type = 12;
    // The setter picks the pen field by kind, and 12 matches none, so it returns 15 and the error
    // text quotes the number.
    EXPECT_EQ(v_set_pen(g, 1), 15);
    EXPECT_STREQ(KSS_error_text(), "Unknown vector object type: \"12\"");
    // The kind is put back before freeing so that vf_obj sees a group and releases l and p with
    // it; neither is freed on its own.
    g->type = VOBJ_GROUP;
    vf_obj(g);
    vf_obj(t);
}

TEST(VectorObject, PointEditing) {
    VectorObject *box = nullptr;
    vs_box(&box, CoordSys_EN, 0, 1, 1, 0);
    KSVDPoint pts[3] = {{0, 0}, {2, 0}, {2, 2}};
    // Giving points to a box turns it into a polygon. Its corners are not kept as points: npts is
    // 3, not more.
    ASSERT_EQ(vs_poly_pts(box, CoordSys_EN, 3, pts, 0, 0), 0);
    EXPECT_EQ(box->type, VOBJ_POLYGON);
    EXPECT_EQ(box->poly.npts, 3);
    VectorObject *map = nullptr;
    vs_map_box(&map, CoordSys_EN, 0, 1, 1, 0);
    vs_poly_pts(map, CoordSys_EN, 3, pts, 0, 0);
    EXPECT_EQ(map->type, VOBJ_MAP_POLYGON);

    // Appending with another curved setting fails and changes nothing.
    VectorObject *l = line({{0, 0}, {1, 1}});
    EXPECT_EQ(vs_poly_pts(l, CoordSys_EN, 1, pts, 1, 1), 137);
    EXPECT_EQ(l->poly.npts, 2);

    KSVDPoint p{5, 5};
    // The index names the point to insert after, so -1 means the very front. Points are followed
    // by x here: 0, 1 becomes 5, 0, 1, then 5, 0, 1, 9 with index 3, and 5, 7, 0, 1, 9 with index
    // 0.
    ASSERT_EQ(vs_poly_pt_insert(l, CoordSys_EN, -1, &p), 0);
    EXPECT_EQ(l->poly.pts[0].x, 5);
    KSVDPoint q{9, 9};
    ASSERT_EQ(vs_poly_pt_insert(l, CoordSys_EN, 3, &q), 0);
    EXPECT_EQ(l->poly.pts[3].x, 9);
    KSVDPoint r{7, 7};
    ASSERT_EQ(vs_poly_pt_insert(l, CoordSys_EN, 0, &r), 0);
    EXPECT_EQ(l->poly.pts[1].x, 7);
    // There are five points now, so 6 lies beyond the count and is refused. Index 3 was accepted
    // above when it equalled the count, and appended.
    EXPECT_EQ(vs_poly_pt_insert(l, CoordSys_EN, 6, &r), 138);
    EXPECT_EQ(vs_poly_pt_insert(nullptr, CoordSys_EN, 0, &r), 15);
    // Deletion takes the index of the point itself. Removing 0 drops the 5 and leaves 7, 0, 1, 9;
    // index 4 then equals the count and is refused, unlike in an insert.
    ASSERT_EQ(vs_poly_pt_delete(l, CoordSys_EN, 0), 0);
    EXPECT_EQ(l->poly.npts, 4);
    EXPECT_EQ(l->poly.pts[0].x, 7);
    EXPECT_EQ(vs_poly_pt_delete(l, CoordSys_EN, 4), 138);
    // The box follows the points.
    EXPECT_EQ(l->x2, 9);

    VectorObject *t = nullptr;
    vs_text(&t, CoordSys_EN, 0, 0, 1);
    std::string longer(2000, 'x');
    // A text line holds at most 1024 characters, so the 2000 given here are cut without an error
    // being needed to see it.
    vs_string(t, CoordSys_EN, longer.c_str(), 0);
    EXPECT_EQ(strlen(t->text.first_line->text), 1024u);
    // A null string is stored as an empty line, not as a null pointer, and the last argument 1
    // adds it after the existing line.
    vs_string(t, CoordSys_EN, nullptr, 1);
    EXPECT_EQ(t->text.nlines, 2);
    EXPECT_STREQ(t->text.last_line->text, "");
    for (VectorObject *o : {box, map, l, t})
        vf_obj(o);
}

TEST(VectorObject, Lists) {
    VectorObject *last = nullptr, *first = nullptr;
    VectorObject *a = point(1, 1), *b = point(2, 2), *c = point(3, 3);
    // last is passed by value as the neighbour to append after, and by address to be updated, so
    // each pass adds at the tail. It is null for the first object, which starts the list.
    for (VectorObject *o : {a, b, c})
        ASSERT_EQ(v_add_obj(nullptr, last, o, &last, &first), 0);
    expect_linked(last, first);
    EXPECT_EQ(v_add_obj(nullptr, last, nullptr, &last, &first), 139);
    // An object cannot be its own neighbour; linking it that way would close the list into a loop.
    EXPECT_EQ(v_add_obj(a, nullptr, a, &last, &first), 139);

    // The front is the tail of the list, so a, b, c becomes b, c, a and a ends up as last. The
    // back is the head.
    v_move_to_front(a, &last, &first);
    EXPECT_EQ(list_of(first), (std::vector<VectorObject *>{b, c, a}));
    expect_linked(last, first);
    v_move_to_front(a, &last, &first); // already there
    EXPECT_EQ(list_of(first), (std::vector<VectorObject *>{b, c, a}));
    v_move_to_back(c, &last, &first);
    EXPECT_EQ(list_of(first), (std::vector<VectorObject *>{c, b, a}));
    expect_linked(last, first);
    // Unlinks and frees b from the middle, so c and a must become neighbours and the pointer b is
    // dead from here on.
    vf_obj_from_list(b, &last, &first);
    EXPECT_EQ(list_of(first), (std::vector<VectorObject *>{c, a}));
    expect_linked(last, first);
    // Frees what remains and resets both ends to null, so neither is left dangling.
    ef_ksvec(&last, &first);
    EXPECT_EQ(last, nullptr);
    EXPECT_EQ(first, nullptr);

    // The only object of a list stays where it is.
    VectorObject *only = point(0, 0);
    last = first = only;
    v_move_to_front(only, &last, &first);
    v_move_to_back(only, &last, &first);
    EXPECT_EQ(first, only);
    EXPECT_EQ(last, only);
    ef_ksvec(&last, &first);
}

TEST(VectorObject, CloningKeepsKindsAndOrder) {
    VectorObject *p1 = point(1, 1), *p2 = point(2, 2);
    VectorObject *t = nullptr;
    vs_vtext(&t, CoordSys_EN, 3, 3, 10);
    vs_string(t, CoordSys_EN, "label", 0);
    v_set_attrib(t, "attr", 0);
    p1->next = p2;
    p2->prev = p1;
    p2->next = t;
    t->prev = p2;
    VectorObject *g = nullptr;
    vs_group(&g, CoordSys_EN, t, p1);
    VectorObject *copy = nullptr;
    // The last argument decides whether the attribute string is copied; the call with 0 further
    // down leaves it null.
    ASSERT_EQ(vs_clone_obj(g, &copy, CoordSys_EN, 1), 0);
    std::vector<int> kinds;
    for (VectorObject *m = copy->group.first; m; m = m->next)
        kinds.push_back(m->type);
    EXPECT_EQ(kinds, (std::vector<int>{VOBJ_POINT, VOBJ_POINT, VOBJ_VTEXT}));
    EXPECT_EQ(copy->group.first->x, 1);
    EXPECT_STREQ(copy->group.last->attrib, "attr");
    // The text is equal but the pointer must differ, because the original and the copy are freed
    // separately at the end.
    EXPECT_NE(copy->group.last->attrib, t->attrib);
    EXPECT_STREQ(copy->group.last->text.first_line->text, "label");
    expect_linked(copy->group.last, copy->group.first);
    // Without the attribute.
    VectorObject *bare = nullptr;
    vs_clone_obj(t, &bare, CoordSys_EN, 0);
    EXPECT_EQ(bare->attrib, nullptr);
    // A curved line keeps its curve; its points are its own.
    VectorObject *l = line({{0, 0}, {10, 10}, {20, 0}});
    v_set_curved(l, CoordSys_EN, 1);
    VectorObject *lc = nullptr;
    vs_clone_obj(l, &lc, CoordSys_EN, 1);
    EXPECT_EQ(lc->poly.curved, 1);
    EXPECT_EQ(lc->poly.ncurve, l->poly.ncurve);
    EXPECT_NE(lc->poly.pts, l->poly.pts);
    VectorObject *none = nullptr;
    // A null source returns 15 and leaves the output pointer null, so there is nothing to free.
    EXPECT_EQ(vs_clone_obj(nullptr, &none, CoordSys_EN, 1), 15);
    EXPECT_EQ(none, nullptr);
    EXPECT_STREQ(KSS_error_text(), "Unknown vector object type: \"(Null)\"");
    // p1, p2 and t are members of g and go with it, so they are missing from this loop.
    for (VectorObject *o : {g, copy, bare, l, lc})
        vf_obj(o);
}

TEST(VectorObject, GroupSplitPutsLeavesInDrawingOrder) {
    // List: a, group(b, group(c, d), e), f.
    VectorObject *a = point(1, 0), *b = point(2, 0), *c = point(3, 0), *d = point(4, 0),
                 *e = point(5, 0), *f = point(6, 0);
    c->next = d;
    d->prev = c;
    VectorObject *inner = nullptr;
    // Built from the inside out: c and d are linked and grouped first, then the inner group is
    // itself linked between b and e as an ordinary member.
    vs_group(&inner, CoordSys_EN, d, c);
    b->next = inner;
    inner->prev = b;
    inner->next = e;
    e->prev = inner;
    VectorObject *outer = nullptr;
    vs_group(&outer, CoordSys_EN, e, b);
    VectorObject *last = nullptr, *first = nullptr;
    for (VectorObject *o : {a, outer, f})
        v_add_obj(nullptr, last, o, &last, &first);
    VectorObject *after = f, *before = a, *group = outer;
    // The caller supplies the neighbours on both sides of the group. Nested groups are dissolved
    // too, so c and d take the place of inner between b and e.
    ASSERT_EQ(v_group_split(&after, &before, &group, &last, &first), 0);
    EXPECT_EQ(group, nullptr);
    EXPECT_EQ(list_of(first), (std::vector<VectorObject *>{a, b, c, d, e, f}));
    expect_linked(last, first);
    // An empty group leaves its neighbours linked; a group at the front of a list.
    VectorObject *empty = nullptr;
    // vs_group refuses a null member with 138, so an empty group needs this constructor.
    vs_group_allow_null(&empty, nullptr, nullptr);
    v_add_obj(nullptr, last, empty, &last, &first);
    // The empty group was appended after f, so nothing follows it; once it is split away, f has to
    // be last again.
    after = nullptr;
    before = f;
    group = empty;
    ASSERT_EQ(v_group_split(&after, &before, &group, &last, &first), 0);
    EXPECT_EQ(last, f);
    expect_linked(last, first);
    // Other kinds are left alone.
    VectorObject *self = a;
    // Null neighbours are accepted because a point needs no splitting.
    EXPECT_EQ(v_group_split(nullptr, nullptr, &self, &last, &first), 0);
    EXPECT_EQ(self, a);
    ef_ksvec(&last, &first);
}

} // namespace
