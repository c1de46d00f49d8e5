// Last directories per file extension, the file chooser's rectangle and the dialogs' rectangles,
// kept in the preference store shared by every program of the user.
#include "ksmguig/lastdir.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "ksmguig/prefs.h"
#include "pref_text.h"

#include <cstring>
#include <list>
#include <optional>
#include <string>

namespace {

constexpr const char *kTablePref = "KSM_filechsr_prefs";
constexpr const char *kRectPref = "KSM_filechsr_rect";

std::optional<ksmguig::LastPathTable> g_table; // none before the first load or put
vrect g_chooser_rect{-1, -1, -1, -1};

struct DialogRect {
    std::string name;
    vrect rect;
};
std::list<DialogRect> g_dialog_rects;

ksmguig::LastPathTable stored_table() {
    char *text = g_load_string_pref(kTablePref, "");
    ksmguig::LastPathTable t = ksmguig::lastdir_parse(text);
    safe_free(text);
    return t;
}

void load() {
    g_table = stored_table();
    g_load_rect_pref(kRectPref, &g_chooser_rect);
}

} // namespace

void g_get_last_dir_no_das(const char *extension, char **path, vrect *rect) {
    load();
    const char *found = "";
    for (const auto &[ext, p] : *g_table)
        if (KSS_strcasecmp(ext.c_str(), extension) == 0)
            found = p.c_str(); // the last match wins
    if (path)
        *path = strsave(found);
    if (rect)
        *rect = g_chooser_rect;
}

void g_put_last_dir_no_das(const char *path) {
    // The stored table is one line per extension and per path: a path holding a line feed would
    // shift every pair after it, so it is not remembered.
    if (!path || !*path || std::strchr(path, '\n'))
        return;
    char *ext = KSM_get_ext(path);
    if (!ext)
        return;
    // The stored table is read again first: what other programs remembered since this one last
    // looked stays (the chooser rectangle set in memory is kept).
    g_table = stored_table();
    bool replaced = false;
    for (auto &[e, p] : *g_table)
        if (KSS_strcasecmp(e.c_str(), ext) == 0) {
            p = path;
            replaced = true;
        }
    if (!replaced)
        g_table->emplace_back(ext, path);
    safe_free(ext);
    if (!g_table->empty())
        g_save_string_pref(kTablePref, ksmguig::lastdir_format(*g_table).c_str());
    g_save_rect_pref(kRectPref, &g_chooser_rect);
}

void g_put_last_g_chsr_rect_no_das(const vrect *rect) {
    if (rect)
        g_chooser_rect = *rect;
}

void g_put_last_dialog_rect_no_das(const char *dialog_name, const vrect *rect) {
    if (!dialog_name || !rect)
        return;
    bool found = false;
    for (auto &d : g_dialog_rects)
        if (KSS_strcasecmp(d.name.c_str(), dialog_name) == 0) {
            d.rect = *rect;
            found = true;
            break;
        }
    if (!found)
        g_dialog_rects.push_back({dialog_name, *rect});
    for (const auto &d : g_dialog_rects)
        g_save_rect_pref(d.name.c_str(), &d.rect);
    g_dialog_rects.clear();
}

void g_get_last_dialog_rect_no_das(const char *dialog_name, vrect *rect) {
    *rect = vrect{-1, -1, -1, -1};
    if (!dialog_name)
        return;
    for (const auto &d : g_dialog_rects)
        if (KSS_strcasecmp(d.name.c_str(), dialog_name) == 0) {
            *rect = d.rect;
            return;
        }
    vrect r{-1, -1, -1, -1};
    if (g_load_rect_pref(dialog_name, &r)) {
        *rect = r;
        g_dialog_rects.push_back({dialog_name, r});
    }
}

int g_das_server_is_up() {
    return 1;
}

int g_start_das_server() {
    g_chooser_rect = vrect{-1, -1, -1, -1};
    load();
    return 1;
}

void g_shutdown_das_server() {}

int g_connect_to_das_server(void **, void (*)(void *)) {
    return 0;
}

void g_das_service_proc_flush() {}
