#pragma once
// The run-length list operations, written once over where segments come from: the heap copy
// (rlseg.cpp) and the engine's copy on a virtual dataset's recycled segments (pe_rlseg.cpp).
// `Store` has `RasterLineSeg *make(int32_t start, int32_t end)` and `void drop(RasterLineSeg *)`.

#include "kestrum/util/convtype.h"

#include <algorithm>
#include <cstdint>

namespace kestrum::engine {

// Appends segments at a list's tail.
class SegTail {
  public:
    SegTail() = default;
    void add(RasterLineSeg *s) {
        *tail_ = s;
        tail_ = &s->next;
    }
    RasterLineSeg *head() const { return head_; }

  private:
    RasterLineSeg *head_ = nullptr;
    RasterLineSeg **tail_ = &head_;
};

template <class Store> RasterLineSeg *dup_segs(Store &store, const RasterLineSeg *list) {
    SegTail out;
    for (; list != nullptr; list = list->next)
        out.add(store.make(list->start_cell, list->end_cell));
    return out.head();
}

template <class Store>
RasterLineSeg *and_segs(Store &store, const RasterLineSeg *a, const RasterLineSeg *b) {
    SegTail out;
    while (a != nullptr && b != nullptr) {
        if (a->end_cell < b->start_cell) {
            a = a->next;
        } else if (b->end_cell < a->start_cell) {
            b = b->next;
        } else {
            out.add(store.make(std::max(a->start_cell, b->start_cell),
                               std::min(a->end_cell, b->end_cell)));
            int32_t ea = a->end_cell, eb = b->end_cell;
            if (ea <= eb)
                a = a->next;
            if (eb <= ea)
                b = b->next;
        }
    }
    return out.head();
}

template <class Store> void combine_segs(Store &store, RasterLineSeg *list) {
    for (RasterLineSeg *s = list; s != nullptr;) {
        RasterLineSeg *n = s->next;
        if (n == nullptr)
            break;
        if (n->end_cell > s->end_cell && n->start_cell > s->end_cell + 1) {
            s = n;
            continue;
        }
        if (n->end_cell > s->end_cell)
            s->end_cell = n->end_cell;
        s->next = n->next;
        store.drop(n);
    }
}

template <class Store>
RasterLineSeg *or_segs(Store &store, const RasterLineSeg *a, const RasterLineSeg *b) {
    SegTail out;
    while (a != nullptr && b != nullptr) {
        if (a->end_cell < b->start_cell) {
            out.add(store.make(a->start_cell, a->end_cell));
            a = a->next;
        } else if (b->end_cell < a->start_cell) {
            out.add(store.make(b->start_cell, b->end_cell));
            b = b->next;
        } else {
            int32_t end = std::max(a->end_cell, b->end_cell);
            out.add(store.make(std::min(a->start_cell, b->start_cell), end));
            while (a != nullptr && a->end_cell <= end)
                a = a->next;
            while (b != nullptr && b->end_cell <= end)
                b = b->next;
        }
    }
    for (const RasterLineSeg *rest = a ? a : b; rest != nullptr; rest = rest->next)
        out.add(store.make(rest->start_cell, rest->end_cell));
    RasterLineSeg *result = out.head();
    combine_segs(store, result);
    return result;
}

template <class Store>
RasterLineSeg *diff_segs(Store &store, const RasterLineSeg *a, const RasterLineSeg *b) {
    SegTail out;
    for (; a != nullptr; a = a->next) {
        int32_t s = a->start_cell;
        const int32_t end = a->end_cell;
        bool covered = false;
        while (b != nullptr) {
            if (b->end_cell < s) {
                b = b->next;
            } else if (end < b->start_cell) {
                break;
            } else if (s < b->start_cell) {
                out.add(store.make(s, b->start_cell - 1));
                s = b->start_cell;
            } else if (b->end_cell < end) {
                s = b->end_cell + 1;
                b = b->next;
            } else {
                covered = true;
                break;
            }
        }
        if (!covered)
            out.add(store.make(s, end));
    }
    return out.head();
}

// The cells of [0, cells - 1] that the list does not hold.
template <class Store>
RasterLineSeg *complement_segs(Store &store, const RasterLineSeg *list, int32_t cells) {
    SegTail out;
    int32_t s = 0;
    for (; list != nullptr && s < cells; list = list->next) {
        if (list->start_cell > s)
            out.add(store.make(s, std::min(list->start_cell - 1, cells - 1)));
        s = std::max(s, list->end_cell + 1);
    }
    if (s < cells)
        out.add(store.make(s, cells - 1));
    return out.head();
}

template <class Store> void free_segs(Store &store, RasterLineSeg **list) {
    for (RasterLineSeg *s = *list; s != nullptr;) {
        RasterLineSeg *n = s->next;
        store.drop(s);
        s = n;
    }
    *list = nullptr;
}

} // namespace kestrum::engine
