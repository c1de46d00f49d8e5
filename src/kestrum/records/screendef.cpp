// A screen layout of the configuration file (block ScreenDef): its windows, held in one array.

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/display.h"

#include <vector>

using namespace kestrum::records;

namespace {

enum { SCREENDEF_WINDEF = 1 };

const KssMember screendef_table[] = {
    {SCREENDEF_WINDEF, "Windef", VTYPE_BLOCK, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

void read_screendef_member(void *record, KssMemberValue *v) {
    auto *windows = static_cast<std::vector<Windef> *>(record);
    if (v->code != SCREENDEF_WINDEF) {
        free_member_value(v);
        return;
    }
    Windef *w = nullptr;
    eg_windef(&w, nullptr);
    windows->push_back(*w);
    ef_windef(w);
}

void write_screendef_members(const void *record) {
    const auto *s = static_cast<const ScreenDef *>(record);
    for (int i = 0; s->windows != nullptr && i < s->NrWindows; ++i)
        ep_windef(&s->windows[i], nullptr);
}

} // namespace

extern "C" {

int ea_screendef(ScreenDef **screen) {
    *screen = alloc_record<ScreenDef>();
    return 0;
}

int ef_screendef_contents(ScreenDef *screen) {
    if (screen == nullptr)
        return 0;
    safe_free(screen->windows);
    screen->windows = nullptr;
    screen->NrWindows = 0;
    return 0;
}

int ef_screendef(ScreenDef *screen) {
    ef_screendef_contents(screen);
    safe_free(screen);
    return 0;
}

int eg_screendef(ScreenDef **screen, const char *path) {
    HeaderLock lock;
    ea_screendef(screen);
    std::vector<Windef> windows;
    int result = eg_general(&windows, path, "ScreenDef", screendef_table, read_screendef_member);
    // The windows read so far are kept whether or not the read succeeded.
    ScreenDef *s = *screen;
    s->NrWindows = static_cast<int32_t>(windows.size());
    if (!windows.empty()) {
        s->windows = alloc_array<Windef>(windows.size());
        std::memcpy(s->windows, windows.data(), windows.size() * sizeof(Windef));
    }
    return result;
}

int ep_screendef(ScreenDef *screen, const char *path) {
    return ep_general(screen, path, "ScreenDef", write_screendef_members);
}

} // extern "C"
