// The page of an algorithm laid out for printing (block PageSize), its two rectangles read and
// written in the algorithm's coordinate space.

#include "kestrum/records/pagesize.h"
#include "kestrum/blocktext/record_support.h"

using namespace kestrum::records;

namespace {

enum {
    PAGESIZE_CONSTRAINT = 1,
    PAGESIZE_WIDTH = 2,
    PAGESIZE_HEIGHT = 3,
    PAGESIZE_TOP = 4,
    PAGESIZE_LEFT = 5,
    PAGESIZE_RIGHT = 6,
    PAGESIZE_BOTTOM = 7,
    PAGESIZE_SCALE = 8,
    PAGESIZE_PAGE = 9,
    PAGESIZE_CONTENT = 10,
};

const KssEnum constraints[] = {{0, "None"}, {1, "Page"}, {2, "Border"}, {3, "Scale"}, {0, nullptr}};

const KssMember pagesize_table[] = {
    {PAGESIZE_CONSTRAINT, "PageConstraint", VTYPE_ENUM, constraints},
    {PAGESIZE_WIDTH, "PageWidth", VTYPE_FLOAT, nullptr},
    {PAGESIZE_HEIGHT, "PageHeight", VTYPE_FLOAT, nullptr},
    {PAGESIZE_TOP, "TopBorder", VTYPE_FLOAT, nullptr},
    {PAGESIZE_BOTTOM, "BottomBorder", VTYPE_FLOAT, nullptr},
    {PAGESIZE_LEFT, "LeftBorder", VTYPE_FLOAT, nullptr},
    {PAGESIZE_RIGHT, "RightBorder", VTYPE_FLOAT, nullptr},
    {PAGESIZE_SCALE, "Scale", VTYPE_FLOAT, nullptr},
    {PAGESIZE_PAGE, "PageExtents", VTYPE_BLOCK, nullptr},
    {PAGESIZE_CONTENT, "ContentExtents", VTYPE_BLOCK, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

struct PageIo {
    PageSize *page;
    const CoordSpace *space;
};

void read_pagesize_member(void *record, KssMemberValue *v) {
    auto *io = static_cast<PageIo *>(record);
    PageSize *p = io->page;
    switch (v->code) {
    case PAGESIZE_CONSTRAINT:
        p->PageConstraint = v->v.i;
        break;
    case PAGESIZE_WIDTH:
        p->PageWidth = v->v.d;
        break;
    case PAGESIZE_HEIGHT:
        p->PageHeight = v->v.d;
        break;
    case PAGESIZE_TOP:
        p->TopBorder = v->v.d;
        break;
    case PAGESIZE_BOTTOM:
        p->BottomBorder = v->v.d;
        break;
    case PAGESIZE_LEFT:
        p->LeftBorder = v->v.d;
        break;
    case PAGESIZE_RIGHT:
        p->RightBorder = v->v.d;
        break;
    case PAGESIZE_SCALE:
        p->Scale = v->v.d;
        break;
    case PAGESIZE_PAGE:
        eg_extents_spec_noalloc_internal(&p->PageExtents, nullptr, io->space, "PageExtents");
        break;
    case PAGESIZE_CONTENT:
        eg_extents_spec_noalloc_internal(&p->ContentExtents, nullptr, io->space, "ContentExtents");
        break;
    default:
        break;
    }
}

void write_pagesize_members(const void *record) {
    const auto *io = static_cast<const PageIo *>(record);
    PageSize *p = io->page;
    ep_line(&p->PageConstraint, PAGESIZE_CONSTRAINT, pagesize_table);
    ep_line(&p->PageWidth, PAGESIZE_WIDTH, pagesize_table);
    ep_line(&p->PageHeight, PAGESIZE_HEIGHT, pagesize_table);
    ep_line(&p->TopBorder, PAGESIZE_TOP, pagesize_table);
    ep_line(&p->BottomBorder, PAGESIZE_BOTTOM, pagesize_table);
    ep_line(&p->LeftBorder, PAGESIZE_LEFT, pagesize_table);
    ep_line(&p->RightBorder, PAGESIZE_RIGHT, pagesize_table);
    ep_line(&p->Scale, PAGESIZE_SCALE, pagesize_table);
    ep_extents_spec_internal(&p->PageExtents, nullptr, io->space, "PageExtents");
    ep_extents_spec_internal(&p->ContentExtents, nullptr, io->space, "ContentExtents");
}

} // namespace

extern "C" {

int ea_pagesize(PageSize **page) {
    *page = alloc_record<PageSize>();
    return 0;
}

int ef_pagesize(PageSize *page) {
    safe_free(page);
    return 0;
}

int ee_pagesize(KssMember **table) {
    return copy_member_table(table, pagesize_table);
}

int eg_pagesize_spec_noalloc(PageSize *page, const char *path, const CoordSpace *space) {
    HeaderLock lock;
    PageIo io{page, space};
    return eg_general(&io, path, "PageSize", pagesize_table, read_pagesize_member);
}

int eg_pagesize_spec(PageSize **page, const char *path, const CoordSpace *space) {
    ea_pagesize(page);
    return eg_pagesize_spec_noalloc(*page, path, space);
}

int ep_pagesize_spec(PageSize *page, const char *path, const CoordSpace *space) {
    HeaderLock lock;
    PageIo io{page, space};
    return ep_general(&io, path, "PageSize", write_pagesize_members);
}

int cp_pagesize_noalloc(PageSize *destination, const PageSize *source) {
    destination->PageConstraint = source->PageConstraint;
    destination->PageWidth = source->PageWidth;
    destination->PageHeight = source->PageHeight;
    destination->TopBorder = source->TopBorder;
    destination->BottomBorder = source->BottomBorder;
    destination->LeftBorder = source->LeftBorder;
    destination->RightBorder = source->RightBorder;
    destination->Scale = source->Scale;
    cp_extents_noalloc(&destination->PageExtents, &source->PageExtents);
    cp_extents_noalloc(&destination->ContentExtents, &source->ContentExtents);
    return 0;
}

} // extern "C"
