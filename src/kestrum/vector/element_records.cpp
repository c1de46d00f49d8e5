// Records of the old vector element format, each described once for reading, writing and
// freeing: points by the dataset's coordinate type, two-point vectors, texts, chains of line
// segments, typed elements and element lists; their copies and the conversion into vector
// objects of a dataset read element by element.

#include "element_stream.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"

#include <cstring>
#include <string>

namespace {

// Copies bytes only, so a pointer inside the record still refers to the source's data; cp_vecobj
// duplicates the string of a Text for that reason.
template <class T> T *new_copy(const T *source) {
    auto *copy = static_cast<T *>(malloc_or_die(sizeof(T)));
    memcpy(copy, source, sizeof(T));
    return copy;
}

// The points go into new nodes in the same order, so source and copy can be freed independently.
// An empty chain gives a null first.
LineSegs *copy_linesegs(const LineSegs *source) {
    auto *copy = static_cast<LineSegs *>(malloc_or_die(sizeof(LineSegs)));
    copy->line_type = source->line_type;
    copy->attribute = source->attribute;
    copy->closed = source->closed;
    // tail addresses the link to fill next, first the head and then each node's next, so the first
    // point needs no special case.
    Point2DNode **tail = &copy->first;
    for (const Point2DNode *node = source->first; node; node = node->next) {
        auto *n = static_cast<Point2DNode *>(malloc_or_die(sizeof(Point2DNode)));
        n->point = node->point;
        *tail = n;
        tail = &n->next;
    }
    *tail = nullptr;
    return copy;
}

// The element routines in the form eio_reference calls.
int vector2d_record(EioHandle *h, void *r) {
    return eio_Vector2D(h, static_cast<Vector2D *>(r));
}
int text_record(EioHandle *h, void *r) {
    return eio_Text(h, static_cast<Text *>(r));
}
int linesegs_record(EioHandle *h, void *r) {
    return eio_LineSegs(h, static_cast<LineSegs *>(r));
}
int node_record(EioHandle *h, void *r) {
    return eio_Point2DNode(h, static_cast<Point2DNode *>(r));
}
int vecobj_record(EioHandle *h, void *r) {
    return eio_VecObj(h, static_cast<VecObj *>(r));
}

// element->type must be set before the call, since it alone decides the size allocated on reading
// and the routine that walks the body.
int body_routine(EioHandle *h, VecObj *element) {
    switch (element->type) {
    case VecObj_Vector2D:
        return eio_reference(h, &element->body, sizeof(Vector2D), vector2d_record);
    case VecObj_Text:
        return eio_reference(h, &element->body, sizeof(Text), text_record);
    case VecObj_LineSegs:
        return eio_reference(h, &element->body, sizeof(LineSegs), linesegs_record);
    default:
        kss_error::unknown_vector_object_type(std::to_string(element->type).c_str());
        return 0;
    }
}

// A handle that frees the records walked through it; null, with the failure told on stderr, when
// none can be opened.
EioHandle *open_freeing() {
    EioHandle *h = nullptr;
    // In EIO_FREE mode eio_open returns before it looks at the type or opens a file, so neither a
    // path nor a format is needed.
    const int result = eio_open(&h, nullptr, EIO_FREE, 0);
    if (result != 0) {
        fprintf(ksm_ReturnStdErr(), "eio_open failed, File = %s, Line = %d, Error = %d\n", __FILE__,
                __LINE__, result);
        return nullptr;
    }
    return h;
}

} // namespace

extern "C" {

// The copy stands outside any list, with null links. A missing body, or one of a type not handled
// here, leaves the copy's body null.
void cp_vecobj(VecObj **copy, const VecObj *source) {
    auto *object = static_cast<VecObj *>(malloc_or_die(sizeof(VecObj)));
    object->type = source->type;
    object->word = source->word;
    object->body = nullptr;
    object->next = object->prev = nullptr;
    if (source->body) {
        switch (source->type) {
        case VecObj_Vector2D:
            object->body = new_copy(static_cast<const Vector2D *>(source->body));
            break;
        case VecObj_Text: {
            Text *text = new_copy(static_cast<const Text *>(source->body));
            if (text->text)
                text->text = strsave(text->text);
            object->body = text;
            break;
        }
        case VecObj_LineSegs:
            object->body = copy_linesegs(static_cast<const LineSegs *>(source->body));
            break;
        default:
            break;
        }
    }
    *copy = object;
}

// Handles an owned pointer in all three modes: reading allocates the record before filling it,
// writing passes it on, and freeing releases what the record owns and then the record itself,
// whatever the routine returned. Null counts as success when writing or freeing.
int eio_reference(EioHandle *h, void **record, size_t size, EioRoutine routine) {
    if (h->mode == EIO_READ) {
        *record = malloc_or_die(size);
        // Zeroing leaves unread pointers null, so a record cut short by a failed read can still be
        // walked for freeing.
        memset(*record, 0, size);
    }
    if (*record == nullptr)
        return 1;
    const int result = routine(h, *record);
    if (h->mode == EIO_FREE) {
        safe_free(*record);
        *record = nullptr;
    }
    return result;
}

int eio_Angle(EioHandle *h, double *radians) {
    return eio_double(h, radians);
}
// Enumerations are 32 bits in memory but pass through eio_enum as 16-bit values, which fixes their
// size in a binary stream.
int eio_VectorColour(EioHandle *h, int32_t *value) {
    return eio_enum(h, value);
}
int eio_VecObjType(EioHandle *h, int32_t *type) {
    return eio_enum(h, type);
}
int eio_LineType(EioHandle *h, int32_t *value) {
    return eio_enum(h, value);
}

int eio_CoordRaw(EioHandle *h, Point2D *point) {
    return eio_double(h, &point->x) && eio_double(h, &point->y);
}
int eio_CoordEN(EioHandle *h, Point2D *point) {
    return eio_double(h, &point->x) && eio_double(h, &point->y);
}
// Latitude first in the file; in memory longitude is x.
int eio_CoordLatLong(EioHandle *h, Point2D *point) {
    return eio_double(h, &point->y) && eio_double(h, &point->x);
}

// The handle's coordinate type decides the order of the two doubles: x 10, y 50 is stored as 10,
// 50 for RAW and EN but as 50, 10 for LL.
int eio_Point2D(EioHandle *h, Point2D *point) {
    switch (h->coordtype ? *h->coordtype : 0) {
    case CoordSys_RAW:
        return eio_CoordRaw(h, point);
    case CoordSys_EN:
        return eio_CoordEN(h, point);
    case CoordSys_LL:
        return eio_CoordLatLong(h, point);
    default:
        // Points own nothing, so freeing succeeds without a known coordinate type; a 0 here would
        // end the walk in eio_LineSegs at its first node.
        if (h->mode == EIO_FREE)
            return 1;
        kss_error::unknown_coordinate_system_type();
        return 0;
    }
}

int eio_Point2DNode(EioHandle *h, Point2DNode *node) {
    return eio_Point2D(h, &node->point);
}

// The attribute is 32 bits here but 16 in Text and LineSegs. In binary the record takes 2 + 4 + 4
// * 8 = 38 bytes.
int eio_Vector2D(EioHandle *h, Vector2D *vector) {
    return eio_LineType(h, &vector->line_type) && eio_INT32(h, &vector->attribute) &&
           eio_Point2D(h, &vector->start) && eio_Point2D(h, &vector->end);
}

int eio_Text(EioHandle *h, Text *text) {
    return eio_Point2D(h, &text->position) && eio_INT16(h, &text->attribute) &&
           eio_double(h, &text->value1) && eio_double(h, &text->value2) &&
           eio_STRING(h, &text->text) && eio_Angle(h, &text->angle);
}

// The chain is stored as a point count followed by the points, without links. In binary the fixed
// part takes 2 + 2 + 1 + 2 = 7 bytes and each point 16, so three points make 55.
int eio_LineSegs(EioHandle *h, LineSegs *segments) {
    uint16_t count = 0;
    if (h->mode != EIO_READ)
        for (const Point2DNode *n = segments->first; n != nullptr; n = n->next)
            ++count;
    if (!eio_LineType(h, &segments->line_type) || !eio_INT16(h, &segments->attribute) ||
        !eio_UINT8(h, &segments->closed) || !eio_UINT16(h, &count))
        return 0;
    if (h->mode == EIO_READ) {
        Point2DNode **tail = &segments->first;
        for (uint16_t i = 0; i < count; ++i) {
            void *node = nullptr;
            const int result = eio_reference(h, &node, sizeof(Point2DNode), node_record);
            *tail = static_cast<Point2DNode *>(node);
            // The node is linked before its result is checked, so that a partly read chain stays
            // reachable from first and can be freed.
            tail = &(*tail)->next;
            if (!result)
                return 0;
        }
        return 1;
    }
    Point2DNode *n = segments->first;
    while (n != nullptr) {
        // Taken before the visit, because eio_reference releases the node when freeing.
        Point2DNode *next = n->next;
        void *node = n;
        if (!eio_reference(h, &node, sizeof(Point2DNode), node_record))
            return 0;
        n = next;
    }
    if (h->mode == EIO_FREE)
        segments->first = nullptr;
    return 1;
}

// When reading, the type must already be in the element: the caller consumed it to tell an element
// from the end marker, which occupies the same place in the stream.
int eio_VecObj(EioHandle *h, VecObj *element) {
    if (h->mode != EIO_READ && !eio_VecObjType(h, &element->type))
        return 0;
    return body_routine(h, element);
}

// Reading appends after list->last until the end marker, so first and last must be valid or both
// null on entry. Writing puts that marker after the last element, and freeing leaves the list
// empty.
int eio_VecList(EioHandle *h, VecList *list) {
    if (h->mode == EIO_READ) {
        for (;;) {
            int32_t type = 0;
            if (!eio_VecObjType(h, &type))
                return 0;
            if (type == VecObj_EndOfList)
                return 1;
            auto *element = static_cast<VecObj *>(malloc_or_die(sizeof(VecObj)));
            memset(element, 0, sizeof(VecObj));
            element->type = type;
            element->prev = list->last;
            if (list->last != nullptr)
                list->last->next = element;
            else
                list->first = element;
            // Linked before its body is read: after a failure the element belongs to the list, and
            // ef_veclist releases it with the others.
            list->last = element;
            if (!eio_VecObj(h, element))
                return 0;
        }
    }
    VecObj *o = list->first;
    while (o != nullptr) {
        VecObj *next = o->next;
        // Freeing goes on past an element that cannot be visited, so that nothing is left.
        if (!eio_VecObj(h, o) && h->mode != EIO_FREE)
            return 0;
        if (h->mode == EIO_FREE)
            safe_free(o);
        o = next;
    }
    if (h->mode == EIO_FREE) {
        list->first = list->last = nullptr;
        return 1;
    }
    int32_t end = VecObj_EndOfList;
    return eio_VecObjType(h, &end);
}

// Reads one element outside any list and returns its type; the caller then owns it and releases it
// with ef_vecobj. At the end marker or on an error *element stays null, so the return value tells
// those two apart.
int get_vecobj(EioHandle *reader, VecObj **element) {
    *element = nullptr;
    int32_t type = 0;
    if (!eio_VecObjType(reader, &type))
        return kss_error::unknown_vector_object_type(std::to_string(type).c_str());
    if (type == VecObj_EndOfList)
        return VecObj_EndOfList;
    auto *e = static_cast<VecObj *>(malloc_or_die(sizeof(VecObj)));
    memset(e, 0, sizeof(VecObj));
    e->type = type;
    if (!eio_VecObj(reader, e)) {
        ef_vecobj(&e);
        return kss_error::unknown_vector_object_type(std::to_string(type).c_str());
    }
    *element = e;
    return type;
}

// Frees the body before the element by walking both in EIO_FREE mode, then clears the caller's
// pointer. Neighbours in a list aren't relinked, so an element still in one must be unlinked
// first.
void ef_vecobj(VecObj **object) {
    if (object == nullptr || *object == nullptr)
        return;
    EioHandle *h = open_freeing();
    if (h == nullptr)
        return;
    void *record = *object;
    eio_reference(h, &record, sizeof(VecObj), vecobj_record);
    eio_close(h);
    *object = nullptr;
}

// Frees the elements but not the VecList itself, which remains the caller's.
void ef_veclist(VecList *list) {
    if (list == nullptr)
        return;
    EioHandle *h = open_freeing();
    if (h == nullptr)
        return;
    eio_VecList(h, list);
    eio_close(h);
}

} // extern "C"
