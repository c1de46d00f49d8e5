// One window of a screen layout (block Windef): position and size.

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/display.h"

using namespace kestrum::records;

namespace {

// Reads and writes a window's position and size as four integer members of a Windef text block.
// The reader and the writer use the same codes, which also index an array, so the four must stay
// consecutive from 0. eg_windef allocates the record and passes read_windef_member to eg_general,
// while ep_windef passes write_windef_members to ep_general.
enum { WINDEF_POSX = 0, WINDEF_POSY = 1, WINDEF_SIZEX = 2, WINDEF_SIZEY = 3 };

const KssMember windef_table[] = {
    {WINDEF_POSX, "WinPosX", VTYPE_INT, nullptr},
    {WINDEF_POSY, "WinPosY", VTYPE_INT, nullptr},
    {WINDEF_SIZEX, "WinSizeX", VTYPE_INT, nullptr},
    {WINDEF_SIZEY, "WinSizeY", VTYPE_INT, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

void read_windef_member(void *record, KssMemberValue *v) {
    auto *w = static_cast<Windef *>(record);
    // Indexed by member code, so the order must follow the WINDEF_ constants: code 2 stores into
    // WinSizeX.
    int32_t *fields[] = {&w->WinPosX, &w->WinPosY, &w->WinSizeX, &w->WinSizeY};
    // The value of an unknown code is released instead of stored.
    if (v->code >= WINDEF_POSX && v->code <= WINDEF_SIZEY)
        *fields[v->code] = v->v.i;
    else
        free_member_value(v);
}

void write_windef_members(const void *record) {
    const auto *w = static_cast<const Windef *>(record);
    ep_line(&w->WinPosX, WINDEF_POSX, windef_table);
    ep_line(&w->WinPosY, WINDEF_POSY, windef_table);
    ep_line(&w->WinSizeX, WINDEF_SIZEX, windef_table);
    ep_line(&w->WinSizeY, WINDEF_SIZEY, windef_table);
}

} // namespace

extern "C" {

int ea_windef(Windef **window) {
    *window = alloc_record<Windef>();
    return 0;
}

int ef_windef(Windef *window) {
    safe_free(window);
    return 0;
}

int eg_windef(Windef **window, const char *path) {
    ea_windef(window);
    return eg_general(*window, path, "Windef", windef_table, read_windef_member);
}

int ep_windef(Windef *window, const char *path) {
    return ep_general(window, path, "Windef", write_windef_members);
}

} // extern "C"
