// Deep copy and release of old-format vector objects.

#include "kestrum/geo/vecobj.h"

#include "kestrum/platform/memory.h"

#include <cstring>

namespace {

// Copies the bytes only, so a pointer inside the copy still aims at the source's data until the
// caller replaces it.
template <class T> T *new_copy(const T *source) {
    auto *copy = static_cast<T *>(malloc_or_die(sizeof(T)));
    memcpy(copy, source, sizeof(T));
    return copy;
}

// Builds new nodes in the source's order. The copy shares no node with the source, so ef_vecobj
// can free either list alone.
LineSegs *copy_linesegs(const LineSegs *source) {
    auto *copy = static_cast<LineSegs *>(malloc_or_die(sizeof(LineSegs)));
    copy->line_type = source->line_type;
    copy->attribute = source->attribute;
    copy->closed = source->closed;
    // tail holds the address of the link to fill next: first at the start, then the last node's
    // next. An empty list therefore needs no special case and ends as a null first.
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

} // namespace

extern "C" {

// The old value of *copy is overwritten without being released. The caller owns the result and
// gives it back through ef_vecobj.
void cp_vecobj(VecObj **copy, const VecObj *source) {
    auto *object = static_cast<VecObj *>(malloc_or_die(sizeof(VecObj)));
    object->type = source->type;
    object->word = source->word;
    if (source->body) {
        switch (source->type) {
        case VecObj_Vector2D:
            object->body = new_copy(static_cast<const Vector2D *>(source->body));
            break;
        case VecObj_Text: {
            // After new_copy both objects share one string. The strsave below gives the copy its
            // own, since ef_vecobj frees text with each object.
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

void ef_vecobj(VecObj **object) {
    if (!object || !*object)
        return;
    VecObj *o = *object;
    if (o->body) {
        // Whatever the body points to must go before the body itself, which holds the only pointer
        // to it.
        if (o->type == VecObj_Text) {
            safe_free(static_cast<Text *>(o->body)->text);
        } else if (o->type == VecObj_LineSegs) {
            Point2DNode *node = static_cast<LineSegs *>(o->body)->first;
            while (node) {
                // next has to be read before its node is freed.
                Point2DNode *next = node->next;
                safe_free(node);
                node = next;
            }
        }
        safe_free(o->body);
    }
    safe_free(o);
    *object = nullptr;
}

} // extern "C"
