// The page of an algorithm laid out for printing (block PageSize), its two rectangles read and
// written in the algorithm's coordinate space.

#include "kestrum/records/pagesize.h"
#include "kestrum/blocktext/record_support.h"

using namespace kestrum::records;

namespace {

enum {
    M_CONSTRAINT = 1,
    M_WIDTH = 2,
    M_HEIGHT = 3,
    M_TOP = 4,
    M_LEFT = 5,
    M_RIGHT = 6,
    M_BOTTOM = 7,
    M_SCALE = 8,
    M_PAGE = 9,
    M_CONTENT = 10,
};

const KssEnum constraints[] = {{0, "None"}, {1, "Page"}, {2, "Border"}, {3, "Scale"}, {0, nullptr}};

const KssMember pagesize_table[] = {
    {M_CONSTRAINT, "PageConstraint", VTYPE_ENUM, constraints},
    {M_WIDTH, "PageWidth", VTYPE_FLOAT, nullptr},
    {M_HEIGHT, "PageHeight", VTYPE_FLOAT, nullptr},
    {M_TOP, "TopBorder", VTYPE_FLOAT, nullptr},
    {M_BOTTOM, "BottomBorder", VTYPE_FLOAT, nullptr},
    {M_LEFT, "LeftBorder", VTYPE_FLOAT, nullptr},
    {M_RIGHT, "RightBorder", VTYPE_FLOAT, nullptr},
    {M_SCALE, "Scale", VTYPE_FLOAT, nullptr},
    {M_PAGE, "PageExtents", VTYPE_BLOCK, nullptr},
    {M_CONTENT, "ContentExtents", VTYPE_BLOCK, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

struct PageIo {
    PageSize *page;
    const CoordSpace *space;
};

void read_member(void *record, KssMemberValue *v) {
    auto *io = static_cast<PageIo *>(record);
    PageSize *p = io->page;
    switch (v->code) {
    case M_CONSTRAINT:
        p->PageConstraint = v->v.i;
        break;
    case M_WIDTH:
        p->PageWidth = v->v.d;
        break;
    case M_HEIGHT:
        p->PageHeight = v->v.d;
        break;
    case M_TOP:
        p->TopBorder = v->v.d;
        break;
    case M_BOTTOM:
        p->BottomBorder = v->v.d;
        break;
    case M_LEFT:
        p->LeftBorder = v->v.d;
        break;
    case M_RIGHT:
        p->RightBorder = v->v.d;
        break;
    case M_SCALE:
        p->Scale = v->v.d;
        break;
    case M_PAGE:
        eg_extents_spec_noalloc_internal(&p->PageExtents, nullptr, io->space, "PageExtents");
        break;
    case M_CONTENT:
        eg_extents_spec_noalloc_internal(&p->ContentExtents, nullptr, io->space, "ContentExtents");
        break;
    default:
        break;
    }
}

void write_members(const void *record) {
    const auto *io = static_cast<const PageIo *>(record);
    PageSize *p = io->page;
    ep_line(&p->PageConstraint, M_CONSTRAINT, pagesize_table);
    ep_line(&p->PageWidth, M_WIDTH, pagesize_table);
    ep_line(&p->PageHeight, M_HEIGHT, pagesize_table);
    ep_line(&p->TopBorder, M_TOP, pagesize_table);
    ep_line(&p->BottomBorder, M_BOTTOM, pagesize_table);
    ep_line(&p->LeftBorder, M_LEFT, pagesize_table);
    ep_line(&p->RightBorder, M_RIGHT, pagesize_table);
    ep_line(&p->Scale, M_SCALE, pagesize_table);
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
    return eg_general(&io, path, "PageSize", pagesize_table, read_member);
}

int eg_pagesize_spec(PageSize **page, const char *path, const CoordSpace *space) {
    ea_pagesize(page);
    return eg_pagesize_spec_noalloc(*page, path, space);
}

int ep_pagesize_spec(PageSize *page, const char *path, const CoordSpace *space) {
    HeaderLock lock;
    PageIo io{page, space};
    return ep_general(&io, path, "PageSize", write_members);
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
