// Placement hints of a legend rule's map item (block MapHints).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/pagesize.h"

#include <cstdint>

using namespace kestrum::records;

namespace {

enum {
    MAPHINTS_FASTPREVIEW = 1,
    MAPHINTS_PAGERELATIVE = 2,
    MAPHINTS_SQUARE = 3,
    MAPHINTS_WIDTH = 4,
    MAPHINTS_HEIGHT = 5,
    MAPHINTS_LEFT = 6,
    MAPHINTS_RIGHT = 7,
    MAPHINTS_TOP = 8,
    MAPHINTS_BOTTOM = 9,
};

const KssMember maphints_table[] = {
    {MAPHINTS_FASTPREVIEW, "FastPreviewHint", VTYPE_YN, nullptr},
    {MAPHINTS_PAGERELATIVE, "PageRelativeHint", VTYPE_YN, nullptr},
    {MAPHINTS_SQUARE, "SquareHint", VTYPE_YN, nullptr},
    {MAPHINTS_WIDTH, "WidthHint", VTYPE_FLOAT, nullptr},
    {MAPHINTS_HEIGHT, "HeightHint", VTYPE_FLOAT, nullptr},
    {MAPHINTS_LEFT, "LeftMarginHint", VTYPE_FLOAT, nullptr},
    {MAPHINTS_RIGHT, "RightMarginHint", VTYPE_FLOAT, nullptr},
    {MAPHINTS_TOP, "TopMarginHint", VTYPE_FLOAT, nullptr},
    {MAPHINTS_BOTTOM, "BottomMarginHint", VTYPE_FLOAT, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

void read_maphints_member(void *record, KssMemberValue *v) {
    auto *h = static_cast<MapHints *>(record);
    switch (v->code) {
    case MAPHINTS_FASTPREVIEW:
        h->FastPreviewHint = v->v.i;
        break;
    case MAPHINTS_PAGERELATIVE:
        h->PageRelativeHint = v->v.i;
        break;
    case MAPHINTS_SQUARE:
        h->SquareHint = v->v.i;
        break;
    case MAPHINTS_WIDTH:
        h->WidthHint = v->v.d;
        break;
    case MAPHINTS_HEIGHT:
        h->HeightHint = v->v.d;
        break;
    case MAPHINTS_LEFT:
        h->LeftMarginHint = v->v.d;
        break;
    case MAPHINTS_RIGHT:
        h->RightMarginHint = v->v.d;
        break;
    case MAPHINTS_TOP:
        h->TopMarginHint = v->v.d;
        break;
    case MAPHINTS_BOTTOM:
        h->BottomMarginHint = v->v.d;
        break;
    default:
        break;
    }
}

void write_maphints_members(const void *record) {
    const auto *h = static_cast<const MapHints *>(record);
    // Yes/no members are written from one byte.
    const uint8_t flags[3] = {h->FastPreviewHint != 0, h->PageRelativeHint != 0,
                              h->SquareHint != 0};
    ep_line(&flags[0], MAPHINTS_FASTPREVIEW, maphints_table);
    ep_line(&flags[1], MAPHINTS_PAGERELATIVE, maphints_table);
    ep_line(&flags[2], MAPHINTS_SQUARE, maphints_table);
    ep_line(&h->WidthHint, MAPHINTS_WIDTH, maphints_table);
    ep_line(&h->HeightHint, MAPHINTS_HEIGHT, maphints_table);
    ep_line(&h->LeftMarginHint, MAPHINTS_LEFT, maphints_table);
    ep_line(&h->RightMarginHint, MAPHINTS_RIGHT, maphints_table);
    ep_line(&h->TopMarginHint, MAPHINTS_TOP, maphints_table);
    ep_line(&h->BottomMarginHint, MAPHINTS_BOTTOM, maphints_table);
}

} // namespace

extern "C" {

int df_maphints_noalloc(MapHints *hints) {
    *hints = MapHints{0, 1, 1, 0.2, 0.2, 0.5, 0.5, 0.5, 0.5};
    return 0;
}

int df_maphints(MapHints **hints) {
    *hints = alloc_record<MapHints>();
    return df_maphints_noalloc(*hints);
}

int ea_maphints(MapHints **hints) {
    return df_maphints(hints);
}

int ef_maphints(MapHints *hints) {
    safe_free(hints);
    return 0;
}

int ee_maphints(KssMember **table) {
    return copy_member_table(table, maphints_table);
}

int eg_maphints_noalloc(MapHints *hints, const char *path) {
    return eg_general(hints, path, "MapHints", maphints_table, read_maphints_member);
}

int eg_maphints(MapHints **hints, const char *path) {
    ea_maphints(hints);
    return eg_maphints_noalloc(*hints, path);
}

int ep_maphints(MapHints *hints, const char *path) {
    return ep_general(hints, path, "MapHints", write_maphints_members);
}

int cp_maphints_noalloc(MapHints *destination, const MapHints *source) {
    *destination = *source;
    return 0;
}

} // extern "C"
