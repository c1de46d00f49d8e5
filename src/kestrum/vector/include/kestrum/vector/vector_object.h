#pragma once
// Vector objects: the in-memory unit of annotation, map-composition items, imported features and
// the contents of vector datasets. One record, VectorObject, holds every kind: a common head (kind,
// attribute text, position, bounding box, list links) and a body by kind. Objects form doubly
// linked lists held by their first (back-most, drawn first) and last (front-most) object; a list
// owns its objects and a group owns its members.
//
// Functions return 0 or the error code they recorded: 15 "Unknown vector object type", 137 "No
// points in vector object", 138 "Invalid vector object", 139 "Invalid addition to vector object
// list". The coordinate type argument (1 RAW, 2 EN, 3 LL) is that of the dataset the object
// belongs to; it decides the order of the box corners.

#include <cstdint>

extern "C" {

enum VectorObjectType : int32_t {
    VOBJ_POLY = 0,
    VOBJ_BOX = 1,
    VOBJ_OVAL = 2,
    VOBJ_TEXT = 3,
    VOBJ_POLYGON = 4,
    VOBJ_GROUP = 5,
    VOBJ_SYMBOL = 6,
    VOBJ_ICON = 7,
    VOBJ_POINT = 8,
    VOBJ_VTEXT = 9,
    VOBJ_MAP_BOX = 10,
    VOBJ_MAP_POLYGON = 11,
    VOBJ_LAST_TYPE = 11,
};

struct VectorObject;

// One point of a line, a polygon or a curve.
struct KSVDPoint {
    double x;
    double y;
};

enum { VTEXT_LINE_SIZE = 1024 }; // characters a text line holds

struct TextLine {
    char text[VTEXT_LINE_SIZE + 1];
    TextLine *next;
    TextLine *prev;
};

struct VPointBody {
    int32_t pen;
    int16_t clr[3]; // red, green, blue 0..255, or -1 each when no colour is set
};

struct VOvalBody {
    int32_t fill;
    int32_t pen;
    float width;
    int16_t clr[3];
};

// Poly lines, boxes, polygons, map boxes and map polygons.
struct VPolyBody {
    int32_t npts;
    KSVDPoint *pts; // owned
    int32_t ncurve;
    KSVDPoint *curve; // owned when ncurve > 0: the smoothed line drawn when curved is 1
    int32_t line_tag;
    int32_t pen;
    int32_t fill;
    int32_t curved;
    int32_t line_seq;
    int32_t closed; // 1 for polygons and boxes
    int32_t is_box; // 1 for boxes and map boxes: the shape is the box, without points
    int32_t is_map; // 1 for map boxes and map polygons
    int32_t map_tag;
    float width;
    int16_t clr[3];
};

// Text and vtext; text_tag is used by text only (1: converted from the old binary format).
struct VTextBody {
    int32_t text_tag;
    int32_t just; // 0, 1 or 2
    int32_t nlines;
    int32_t font_style; // 0..3
    int32_t pen;
    float rotation; // degrees counter-clockwise
    char *font;     // owned
    float size;     // text height in coordinate units
    int16_t clr[3];
    TextLine *first_line; // owned
    TextLine *last_line;
};

// Groups, symbols and icons: the member list.
struct VGroupBody {
    VectorObject *last;
    VectorObject *first;
};

struct VectorObject {
    char *attrib; // owned; null or empty when there is none
    int32_t type; // VectorObjectType
    int32_t page_flag;
    int32_t mod_status;
    double x, y;           // position
    double x1, y1, x2, y2; // bounding box: first and second corner
    VectorObject *prev;
    VectorObject *next;
    union {
        VPointBody point;
        VOvalBody oval;
        VPolyBody poly;
        VTextBody text;
        VGroupBody group;
    };
};

// Constructors.
int vs_point(VectorObject **out, int coordtype, double x, double y);
int vs_box(VectorObject **out, int coordtype, double x1, double y1, double x2, double y2);
int vs_map_box(VectorObject **out, int coordtype, double x1, double y1, double x2, double y2);
int vs_oval(VectorObject **out, int coordtype, double x1, double y1, double x2, double y2);
int vs_text(VectorObject **out, int coordtype, double x, double y, double size);
int vs_vtext(VectorObject **out, int coordtype, double x, double y, double size);
int vs_poly(VectorObject **out);
int vs_polygon(VectorObject **out);
int vs_map_polygon(VectorObject **out);
int vs_group(VectorObject **out, int coordtype, VectorObject *last, VectorObject *first);
int vs_group_allow_null(VectorObject **out, VectorObject *last, VectorObject *first);

// Editing.
int vs_string(VectorObject *object, int coordtype, const char *text, int append);
int vs_poly_pts(VectorObject *object, int coordtype, int n, const KSVDPoint *points, int curved,
                int append);
int vs_poly_pt_insert(VectorObject *object, int coordtype, int index, const KSVDPoint *point);
int vs_poly_pt_delete(VectorObject *object, int coordtype, int index);
int vs_clone_obj(const VectorObject *source, VectorObject **out, int coordtype, int copy_attrib);
int v_group_split(VectorObject **after, VectorObject **before, VectorObject **group,
                  VectorObject **last, VectorObject **first);

// Setters; on a group every one but v_set_attrib and v_set_mod_status applies to the members.
int v_set_clr(VectorObject *object, int red, int green, int blue);
int v_set_width(VectorObject *object, float width);
int v_set_pen(VectorObject *object, int pen);
int v_set_fill(VectorObject *object, int fill);
int v_set_curved(VectorObject *object, int coordtype, int curved);
int v_set_font(VectorObject *object, int coordtype, const char *font, int style);
int v_set_rotation(VectorObject *object, int coordtype, float degrees);
int v_set_text_size(VectorObject *object, int coordtype, float size);
int v_set_just(VectorObject *object, int just);
int v_set_attrib(VectorObject *object, const char *text, int append);
int v_set_mod_status(VectorObject *object, int status);

// Lists, held by pointers to their last and first objects.
int v_add_obj(VectorObject *next, VectorObject *prev, VectorObject *object, VectorObject **last,
              VectorObject **first);
VectorObject *v_move_to_back(VectorObject *object, VectorObject **last, VectorObject **first);
VectorObject *v_move_to_front(VectorObject *object, VectorObject **last, VectorObject **first);
int vf_obj_from_list(VectorObject *object, VectorObject **last, VectorObject **first);

// Freeing; an object of an unknown kind is not freed.
int vf_obj(VectorObject *object);
int vf_poly(VectorObject *object);
int vf_box(VectorObject *object);
int vf_oval(VectorObject *object);
int vf_text(VectorObject *object);
int vf_polygon(VectorObject *object);
int vf_group(VectorObject *object);
int vf_point(VectorObject *object);
int vf_vtext(VectorObject *object);
int ef_ksvec(VectorObject **last, VectorObject **first);

} // extern "C"

namespace kestrum::vector {
// The object's colour (its three components), or null for a kind that has none.
int16_t *object_colour(VectorObject *object);
inline const int16_t *object_colour(const VectorObject *object) {
    return object_colour(const_cast<VectorObject *>(object));
}
} // namespace kestrum::vector
