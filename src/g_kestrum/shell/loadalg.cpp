// The File menu's Open commands: their choosers, the dispatch of a chosen file by extension, the
// loading of an algorithm into the current window and of its look-up tables. Datasets that are
// not algorithms are opened by the installed batch scripts.
#include "loadalg.h"
#include "current_window.h"
#include "rwl_link.h"

#include "callbacks.h"
#include "canvas.h"
#include "file_history.h"
#include "later.h"
#include "notify.h"
#include "open_any.h"
#include "preferences.h"
#include "records.h"
#include "save.h"
#include "startup.h"
#include "unsaved_work.h"

#include "kestrum/algorithms/mapped_dataset.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/held_header.h"
#include "ksmguig/ksmguig.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace {

// Each chooser is made by chooser() on first use and then kept, so a pointer stays null until its
// command or getter is first called. The address of vds_chooser also serves as a mark:
// load_file_into_window compares its record with it to tell whether the raster chooser sent the
// file.
g_chsr_info *alg_chooser = nullptr;
g_chsr_info *vds_chooser = nullptr;
g_chsr_info *new_surface_chooser = nullptr;
g_chsr_info *add_chooser = nullptr;
vcursor *busy_cursor = nullptr;
// Records that the load was tried, not that it succeeded: busy_cursor may still be null when this
// is true.
bool busy_cursor_loaded = false;
// There is one slot and no nesting: each set_busy_cursor must be matched by restore_cursor before
// the next, or the cursor to go back to is overwritten.
vcursor *saved_cursor = nullptr;

int alg_chosen_cb(g_chsr_info *, const char *path, void *, int) {
    return load_file_into_window(nullptr, path, 1, 0);
}
// Passes its record on, unlike the other three callbacks, which pass null. That lets a .kss file
// holding an algorithm be opened as that algorithm rather than by script.
int vds_chosen_cb(g_chsr_info *record, const char *path, void *, int) {
    return load_file_into_window(record, path, 1, 0);
}
int new_surface_chosen_cb(g_chsr_info *, const char *path, void *, int) {
    return load_file_into_window(nullptr, path, 0, 1);
}
// Both flags are 0, which makes run_open_script choose the mosaic script.
int add_chosen_cb(g_chsr_info *, const char *path, void *, int) {
    return load_file_into_window(nullptr, path, 0, 0);
}

// The type, title and callback count only on the call that creates the chooser; later calls return
// the slot as it is. Callers that share a slot, such as open_chooser and alg_chooser_get, must
// therefore pass the same values.
g_chsr_info *chooser(g_chsr_info *&slot, int type, const char *title, g_chsr_notify notify) {
    if (!slot)
        slot = g_chsr_create_info(type, title, nullptr, notify, nullptr);
    return slot;
}

// The chooser's type gives it the algorithm filter; these follow it once.
void add_open_filters(g_chsr_info *record) {
    // The "Vector Map " entry, trailing space included, is the sign that the filters were added
    // before. It must stay spelled as in the call below, or every opening would append the whole
    // list again.
    for (const g_chsr_ext *e = record->filters; e; e = e->next)
        if (e->description && strcmp(e->description, "Vector Map ") == 0)
            return;
    g_chsr_add_extents(record, "*.*", "All Files ", ".kss", "Kestrum Raster Dataset ", ".ksv",
                       "Vector Map ", nullptr);
    // A null argument ends the list g_chsr_add_extents reads, so translators lacking extensions or
    // a description are passed over.
    for (RasterTranslator *t = ksm_raster_get_translator_list(); t; t = t->next)
        if ((t->mode == 1 || t->mode == 3) && t->extensions && t->description)
            g_chsr_add_extents(record, t->extensions, t->description, nullptr);
}

// The initial name: the current algorithm's file, else the last name opened when the directory
// is to be kept.
char *initial_name(bool absolute) {
    // name is only borrowed from the algorithm, while kept owns the string read from the
    // preferences. The result is a separate string that the caller frees, or null when neither
    // source gives a name.
    const Algorithm *a = current_dest ? current_dest->algorithm : nullptr;
    const char *name = a && a->Name && a->Name[0] ? a->Name : nullptr;
    char *kept = nullptr;
    if (!name && pref_keep_alg_dir())
        name = kept = g_load_string_pref("algorith_name", nullptr);
    char *out = nullptr;
    if (name) {
        if (absolute)
            KSM_build_abs_fspec(&out, nullptr, name);
        else
            out = strsave(name);
    }
    free(kept);
    return out;
}

void open_chooser(bool vds) {
    vwindowBlock(app_main_window());
    status_message("Open");
    char *name = initial_name(true);
    g_chsr_info *record = vds ? chooser(vds_chooser, 0, "Open", &vds_chosen_cb)
                              : chooser(alg_chooser, 2, "Open", &alg_chosen_cb);
    if (vds) {
        char *ext = name ? KSM_get_ext(name) : nullptr;
        // The raster chooser is offered a name only if it ends in .kss, in either case: "a.KSS" is
        // kept, while "a.alg" clears the chooser's name.
        g_chsr_set_fn(record, ext && KSS_strcasecmp(ext, ".kss") == 0 ? name : nullptr);
        free(ext);
        g_chsr_set_current_extent(record, ".kss", "Kestrum Raster Dataset ");
    } else {
        g_chsr_set_fn(record, name);
        add_open_filters(record);
    }
    g_chsr_open(record);
    free(name);
    vwindowUnblock(app_main_window());
}

int open_alg_chooser_event(vevent *) {
    open_chooser(false);
    return 1;
}
int open_vds_chooser_event(vevent *) {
    open_chooser(true);
    return 1;
}

// The data is handed over as it is and not freed here, so a handler given an allocated string,
// such as open_from_menu_event, must free it.
void post(veventHandler handler, void *data = nullptr) {
    vevent *ev = g_create_mtclient();
    if (!ev)
        ev = veventCreateClient();
    veventSetHandler(ev, handler);
    veventSetClientData(ev, data);
    veventPost(ev);
}

void open_add_chooser(bool new_surface) {
    if (!current_dest)
        open_image_window(nullptr);
    vwindowBlock(app_main_window());
    char *name = initial_name(false);
    g_chsr_info *record =
        new_surface
            ? chooser(new_surface_chooser, 2, "Open into New Surface  ", &new_surface_chosen_cb)
            : chooser(add_chooser, 2, "Add into Current Surface ", &add_chosen_cb);
    g_chsr_set_fn(record, name);
    add_open_filters(record);
    g_chsr_open(record);
    free(name);
    vwindowUnblock(app_main_window());
}

bool set_busy_cursor() {
    if (!busy_cursor_loaded) {
        // Set before the attempt, so the dictionary is looked up once however that ends. Without a
        // cursor of its own the program shows the toolkit's standard busy cursor.
        busy_cursor_loaded = true;
        vresource *dict = g_dictionary_plus("Cursors", __FILE__, __LINE__);
        if (!dict)
            return false;
        busy_cursor = g_cursor_plus(dict, "Block", __FILE__, __LINE__);
    }
    saved_cursor = vapplicationGetCursor();
    vapplicationSetCursor(busy_cursor ? busy_cursor : vcursorGetStandard(vcursorBUSY));
    return true;
}

void restore_cursor() {
    vapplicationSetCursor(saved_cursor);
}

// A refused open leaves the window's algorithm as it was: the listeners hear of it again, but the
// window is not drawn anew, which would raise its own errors over the one about the chosen file.
int fail_with(const char *text) {
    // Meant for refusals after set_busy_cursor, as it puts the saved cursor back. It returns 0 so
    // that a caller can return its result directly.
    g_pop_warning(app_main_window(), "%s", text);
    restore_cursor();
    notify_change_no_refresh(CHANGE_ALGORITHM, nullptr);
    return 0;
}

// The window shows the file the person chose.
void remember_opened_file(DestStruct *dest, const char *path) {
    // The old name is freed before the new one is copied, so path must not be dest->opened_file
    // itself.
    free(dest->opened_file);
    dest->opened_file = strsave(path);
}

// What an open by script holds until its run ends: the header the dispatch read (null: none) and
// the window whose algorithm the script replaces (null when it adds to it).
struct ScriptOpen {
    KssHeldHeader *hold;
    DestStruct *replaced;
};

// The open ends with the script's run, however it ends, or with its job cancelled before it ran:
// the header held for it is let go. A window given the opened file's algorithm holds nothing
// unsaved yet.
void script_open_done_cb(int, int, const char *, void *data) {
    auto *open = static_cast<ScriptOpen *>(data);
    KSS_release_held_dshdr(open->hold);
    // The window may have been closed while the script ran, so the pointer is checked before it is
    // used.
    if (open->replaced && dest_is_valid(open->replaced))
        dest_keep_algorithm(open->replaced);
    delete open;
}
// The script never ran, so the window's algorithm was not replaced and is not marked as kept; only
// the header and the record are released.
void script_open_dropped(void *data) {
    auto *open = static_cast<ScriptOpen *>(data);
    KSS_release_held_dshdr(open->hold);
    delete open;
}

// The script shows the file.
int run_open_script(const char *path, int open_flag, int new_surface_flag, KssHeldHeader *hold) {
    // The flags choose the words: open 1, new surface 0 gives Openany with TRUE; 0 and 1 gives
    // Openany with FALSE; 0 and 0 gives Openmosaic with FALSE.
    char script[] = "Openany.ksb", mosaic[] = "Openmosaic.ksb";
    char truth[] = "TRUE", falsity[] = "FALSE";
    char *words[] = {open_flag || new_surface_flag ? script : mosaic, const_cast<char *>(path),
                     open_flag ? truth : falsity, nullptr};
    DestStruct *replaced = open_flag && !new_surface_flag ? current_dest : nullptr;
    if (replaced)
        remember_opened_file(replaced, path);
    // From here the record owns the held header. Exactly one place must release both: the done
    // callback, the dropped callback, or the branch below when the run is not accepted.
    auto *open = new ScriptOpen{hold, replaced};
    if (be_run_batch_script_or_discard(3, words, &script_open_done_cb, open,
                                       &script_open_dropped) == 0) {
        KSS_release_held_dshdr(hold);
        delete open;
    }
    restore_cursor();
    return 1;
}

bool empty_pseudo_surface(const Surface *s) {
    return s && s->streams && !s->streams->next && s->streams->Type == Stream_Pseudo &&
           (!s->streams->Dataset || !s->streams->Dataset[0]);
}

void add_new_surface(Algorithm *a) {
    // A window whose only surface is an empty pseudo layer takes the file into that surface, so no
    // blank surface is left beside the new one.
    if (a->surfaces && !a->surfaces->next && empty_pseudo_surface(a->current_surface))
        return;
    Surface *s = nullptr;
    if (df_surface(&s) != 0 || !s)
        return;
    insert_surface_into_alg(a, s, a->current_surface);
    s->current = 1;
    a->current_surface = s;
    a->current_layer = s->streams;
    notify_change(CHANGE_LAYER, a);
}

// The file goes into the current window as its algorithm. What the dispatch has already read is
// used; an algorithm file is read here.
int load_as_algorithm(const char *path, OpenedFile opened) {
    // Taken once, so that all the steps below act on the same window even if current_dest changes
    // during the load. The window keeps its old algorithm until install_algorithm, so a failed
    // read has nothing to undo there.
    DestStruct *dest = current_dest;
    notify_change(CHANGE_WINDOW_CLOSING, dest->algorithm);
    // A dataset arrives already read by load_file_into_window; an .alg file arrives with opened
    // still empty.
    if (!opened.read())
        opened = open_any(path, OpenAs::algorithm_file);
    Algorithm *a = nullptr;
    if (take_opened_algorithm(opened, path, &a) != 0 || !a) {
        const std::string text = KSS_error_text();
        return fail_with(text.c_str());
    }
    file_history_add(path);
    std::string last_error;
    for (Surface *s = a->surfaces; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next) {
            // Kept because the load may change the switch. A layer that was off ends off with its
            // old value; one that was on is turned off if its load fails, or if it has no dataset
            // and is not a dynamic link.
            const int was_off = l->TurnedOff;
            if (l->Type == Stream_DynamicLink || (l->Dataset && l->Dataset[0])) {
                // The loader gets a copy, so the name stays valid even if the layer's own Dataset
                // string is replaced meanwhile.
                char *dataset = strsave(l->Dataset ? l->Dataset : "");
                if (g_load_data_source_into_layer(a, l, dataset,
                                                  {.this_layer_only = true,
                                                   .reuse_loaded_headers = true,
                                                   .reproject = pref_reproject_on_fly()}) != 0) {
                    l->TurnedOff = 1;
                    // Only the last failure is kept, so an algorithm with many missing datasets
                    // raises one warning after the loop, and still opens.
                    last_error = KSS_error_text();
                }
                free(dataset);
            } else
                l->TurnedOff = 1;
            if (was_off)
                l->TurnedOff = was_off;
        }
    if (!last_error.empty())
        g_pop_warning(nullptr, "%s", last_error.c_str());
    remember_opened_file(dest, path);
    install_algorithm(dest, a);
    // Must follow the installation: it is the new algorithm that counts as having nothing unsaved.
    dest_keep_algorithm(dest);
    restore_cursor();
    return 1;
}

// Owns the name in the client data and frees it on both paths, so callers must pass an allocated
// copy.
int open_from_menu_event(vevent *ev) {
    char *name = static_cast<char *>(veventGetClientData(ev));
    char *path = nullptr;
    if (KSM_build_abs_fspec(&path, nullptr, name) != 0 || !path)
        g_pop_warning(app_main_window(), "%s", KSS_error_text());
    else
        load_file_into_window(nullptr, path, 1, 0);
    free(path);
    free(name);
    return 1;
}

} // namespace

// The set compares addresses, not text: a menu entry counts as history only if its very pointer
// was registered. The set is never destroyed, so it remains usable while the program exits.
std::set<const void *> &file_history_names() {
    static auto *names = new std::set<const void *>;
    return *names;
}

g_chsr_info *alg_chooser_get() {
    return chooser(alg_chooser, 2, "Open", &alg_chosen_cb);
}
g_chsr_info *vds_chooser_get() {
    return chooser(vds_chooser, 0, "Open", &vds_chosen_cb);
}

void load_alg_cb(vobject *) {
    if (!current_dest) {
        open_image_window(nullptr);
        post(&open_alg_chooser_event);
    } else
        open_chooser(false);
}

void load_vds_cb(vobject *) {
    if (!current_dest) {
        open_image_window(nullptr);
        post(&open_vds_chooser_event);
    } else
        open_chooser(true);
}

void load_any_cb(vobject *) {
    open_add_chooser(false);
}

void load_any_new_surface_cb(vobject *) {
    open_add_chooser(true);
}

void load_alg_from_menu_cb(vobject *item) {
    // Only entries of the file history carry a file name; the menu file's own entry does not.
    const char *name = static_cast<const char *>(vobjectGetData(item));
    // The pointer is looked up before anything reads it as a string, since other menu items may
    // carry data of another kind.
    if (!name || !file_history_names().count(name))
        return;
    if (!current_dest) {
        open_image_window(nullptr);
        // The copy outlives the menu entry, whose own string may be gone when the event is
        // handled.
        post(&open_from_menu_event, strsave(name));
        return;
    }
    // With a window present the handler is called directly; clientData is the only field it reads.
    vevent fake;
    fake.clientData = strsave(name);
    open_from_menu_event(&fake);
}

// Returns 0 for a refusal already reported to the user. The path is saved as a preference before
// any check, so even a refused file can become the next chooser's initial name.
int load_file_into_window(g_chsr_info *record, const char *path, int open_flag,
                          int new_surface_flag) {
    g_save_string_pref("algorith_name", path);
    if (!current_dest)
        open_image_window(nullptr);
    if (!current_dest) {
        kss_error::no_window();
        g_pop_warning(nullptr, "%s", KSS_error_text());
        return 0;
    }
    // The busy cursor is not yet set here, so a plain return is enough; refusals further down must
    // go through fail_with.
    if (save_ds_running(current_dest)) {
        g_pop_warning(app_main_window(), "%s",
                      "Cannot open into current window. Window is currently Saving");
        return 0;
    }
    if (!set_busy_cursor())
        return 1;
    if (new_surface_flag)
        add_new_surface(current_dest->algorithm);
    char *ext = KSM_get_ext(path);
    if (!ext || !ext[0]) {
        free(ext);
        kss_error::invalid_file_type(path);
        const std::string text = KSS_error_text();
        return fail_with(text.c_str());
    }
    const bool is_kss = KSS_strcasecmp(ext, ".kss") == 0;
    const bool is_alg = KSS_strcasecmp(ext, ".alg") == 0;
    free(ext);
    OpenedFile opened;
    if (!is_alg) {
        // Read once: what it holds decides the road, and an algorithm is taken from it.
        opened = open_any(path, OpenAs::dataset, HoldHeader::yes);
        if (!opened.read()) {
            const std::string text = KSS_error_text();
            return fail_with(text.c_str());
        }
        const bool holds_alg = opened.holds_algorithm();
        // Only a file that reads goes into the history.
        file_history_add(path);
        // A .kss file with an algorithm inside is taken as one only from the raster chooser; from
        // the history menu, where record is null, the same file goes to the script. Other datasets
        // are taken as algorithms whenever they hold one.
        const bool as_alg = is_kss ? holds_alg && record && record == vds_chooser : holds_alg;
        if (!as_alg) {
            // The header is taken out before the reset, so it survives the rest of the opened file
            // and passes to the script's run.
            KssHeldHeader *hold = opened.take_hold();
            opened.reset();
            return run_open_script(path, open_flag, new_surface_flag, hold);
        }
    }
    // Reached by .alg files and by datasets taken as algorithms. Adding to a window is the
    // script's work; only a plain open replaces the algorithm here. For an .alg file the hold is
    // empty.
    if (!open_flag || new_surface_flag) {
        KssHeldHeader *hold = opened.take_hold();
        opened.reset();
        file_history_add(path);
        return run_open_script(path, open_flag, new_surface_flag, hold);
    }
    return load_as_algorithm(path, std::move(opened));
}

// Returns 0 on success, the reverse of load_file_into_window. The slot must hold null or an
// algorithm it owns, which is freed before the read, so a failure does not bring it back. A null
// path returns 1 and leaves the slot alone.
int load_algorithm_file(Algorithm **slot, const char *path, int from_dataset) {
    if (!path)
        return 1;
    if (*slot)
        ef_algorithm(*slot);
    *slot = nullptr;
    OpenedFile opened = open_any(path, from_dataset ? OpenAs::dataset : OpenAs::algorithm_file);
    return take_opened_algorithm(opened, path, slot);
}

// Takes over a, which the window owns afterwards. The old algorithm is freed only near the end,
// once the listeners and the canvas have been moved to the new one; freeing it sooner could leave
// them with a dangling pointer.
void install_algorithm(DestStruct *dest, Algorithm *a) {
    CanvasStruct *c = dest->canvas;
    canvas_set_view_mode_on_load(c, 0, 0);
    Algorithm *old = dest->algorithm;
    dest->algorithm = a;
    notify_change_no_refresh(CHANGE_ALGORITHM, nullptr);
    canvas_update_algorithm(c);
    load_alg_luts(dest);
    rwl_window_changed(dest);
    canvas_rethink_alg(c);
    canvas_set_view_mode_on_load(c, a->ViewMode, 0);
    notify_change(CHANGE_VIEW, nullptr);
    canvas_set_scrollbars(c, c->aspect);
    // Only view mode 0 is fitted: either the window is sized to the algorithm, or the algorithm's
    // extents are fitted to the canvas and then corrected for aspect, as the preference says.
    if (a->ViewMode == 0) {
        if (pref_adjust_window_size())
            canvas_fit_size_to_alg(c, a);
        else {
            alg_fit_extents_to_canvas(c, a);
            adjust_for_aspect(a, a->DotsPerInchAcross, a->DotsPerInchDown);
            notify_change_no_refresh(CHANGE_EXTENTS, nullptr);
        }
    }
    if (old)
        ef_algorithm(old);
    dest_set_title_from_alg(dest);
    if (dest != current_dest)
        dest_update_title(dest);
}

void load_alg_luts(DestStruct *dest) {
    if (!dest || !dest->algorithm || !dest->canvas)
        return;
    const char *pref = pref_pseudo_lut_name();
    for (Surface *s = dest->algorithm->surfaces; s; s = s->next) {
        // A surface that names no table is given the preferred one, and the name is stored in the
        // algorithm itself.
        if (!s->LookupTable || !s->LookupTable[0]) {
            free(s->LookupTable);
            s->LookupTable = strsave(pref);
        }
        const std::string name = s->LookupTable;
        if (canvas_load_lut(dest->canvas, s, name.c_str()) == 0)
            continue;
        // A missing table of another name gives a warning and a second try with the preferred one,
        // whose name the surface keeps even if that fails too. If the preferred table itself
        // failed, a retry would be the same load, so there is just the one warning.
        if (name != pref) {
            g_pop_warning_append(nullptr,
                                 "Warning: Could not load the \"%s\" lookup table.\nDefaulting "
                                 "to the \"%s\" lookup table.\n",
                                 name.c_str(), pref);
            free(s->LookupTable);
            s->LookupTable = strsave(pref);
            if (canvas_load_lut(dest->canvas, s, pref) != 0)
                g_pop_warning_append(nullptr, "Warning: Could not load the \"%s\" lookup table.\n",
                                     pref);
        } else
            g_pop_warning_append(nullptr, "Warning: Could not load the \"%s\" lookup table.\n",
                                 pref);
    }
}
