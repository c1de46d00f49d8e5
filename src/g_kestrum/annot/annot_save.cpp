// Saving annotation files: the Save chooser, the check of the chosen name with the overwrite
// question, and the choice of writer with the conversions between the three kinds.
#include "annot_save.h"

#include "annot_load.h"
#include "annot_palette.h"
#include "notify.h"

#include "kestrum/arcconv/arc_ksv.h"
#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/arc_chsr.h"
#include "ksmguig/chsr.h"
#include "ksmguig/notices.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// The three choosers live across calls and are replaced as a set by annot_save_chooser; which one
// opens depends on the state's kind.
g_chsr_info *vector_chooser = nullptr;
g_chsr_info *header_chooser = nullptr;
g_arc_chsr_info *coverage_chooser = nullptr;
// Number of the chooser opened last: 0 vector, 1 header, 2 coverage, and -1 until the first one is
// opened.
int shown_chooser = -1;

// The state whose accepted name waits to be written. It bridges the gap between
// annot_save_check_name and the answer to the overwrite question, whose callback gets no state.
// Borrowed, and cleared as soon as annot_file_save_as picks it up.
AnnotDataStruct *annot_pending_save = nullptr;
// The pending save came from the Save chooser: its status and layer changes follow a write.
bool pending_from_chooser = false;
// Whether the accepted target was already there; it only picks the wording of the status line
// after a write.
bool pending_existed = false;
bool pending_closing = false;

// True for anything stat can reach, a directory included. A null path counts as absent.
bool exists(const char *path) {
    struct stat st {};
    return path && stat(path, &st) == 0;
}

// Null on either side is no match, so callers may pass a missing extension or program name
// unchecked.
bool same_text(const char *a, const char *b) {
    return a && b && KSS_strcasecmp(a, b) == 0;
}

void back_to_select_tool(AnnotDataStruct *s) {
    annot_palette_select_edit_points(s);
    if (s->object_palette)
        vpaletteSetChosen(s->object_palette, -1);
}

// The question closes with its answer: left open, every further OK wrote the file again.
vbool overwrite_ok(vnotice *, vevent *) {
    annot_file_save_as();
    return 1;
}

// Only puts the question. The write happens in overwrite_ok, which takes no path: the target must
// already be stored in the state and annot_pending_save set before this is called.
void ask_overwrite(const char *path) {
    const std::string text = std::string("The file will be over written\n") + path +
                             "\nAre you sure that you wish to proceed ?";
    g_ok_cancel(nullptr, text.c_str(), &overwrite_ok);
}

// A load of the state still under way: its objects are not all there yet.
bool refused_while_loading(AnnotDataStruct *s) {
    // The save is refused rather than queued: writing now would put only the objects loaded so far
    // in the file.
    const char *file = annot_load_file_of(s);
    if (!annot_load_running_for(s))
        return false;
    g_pop_warning(nullptr,
                  "The annotation file:\n%s\nis still being loaded.\n\nPlease save once it has "
                  "been loaded.",
                  file ? file : (s->file_name ? s->file_name : ""));
    return true;
}

// Width of the lines of a converted coverage: the width field of the state's file name. A
// coverage loaded by its plain path has no width field: its lines are 1.0 wide.
bool coverage_width(const AnnotDataStruct *s, double *width) {
    *width = 1.0;
    if (!s->file_name || !*s->file_name || !annot_is_coverage_spec(s->file_name))
        return true;
    char *w = nullptr, *c = nullptr, *third = nullptr;
    if (arcinfo_unpack_fspec(s->file_name, &w, &c, &third) != 0)
        return false;
    const double v = third ? atof(third) : 0;
    if (v != 0)
        *width = v;
    free(w);
    free(c);
    free(third);
    return true;
}

// Fills the state's object list and vector header from its coverage so that the vector and region
// writers can work on them. The algorithm must be set, as its coordinate space is passed on. After
// success the caller writes and then calls drop_converted_objects; on false there is nothing to
// write.
bool coverage_to_objects(AnnotDataStruct *s) {
    double width = 1.0;
    if (!coverage_width(s, &width))
        return false;
    if (ksmarc_arc_cover_to_ksv_with_cspace(s->cover, &s->last, &s->first, &s->vector_header, width,
                                            3, s->save_target, nullptr,
                                            &s->algorithm->coordspace) != 0) {
        g_pop_warning(nullptr, "Error converting to ARC/INFO coverage\nLast error was: %s",
                      KSS_error_text());
        return false;
    }
    return true;
}

// Ends the loan made by coverage_to_objects. Both ends of the list are set to null, so that the
// coverage state does not keep pointers to freed objects.
void drop_converted_objects(AnnotDataStruct *s) {
    if (s->first)
        ef_ksvec(&s->last, &s->first);
    s->first = s->last = nullptr;
}

} // namespace

// Saves under the state's own name when that name is found on disk, which leads to the overwrite
// question; otherwise the chooser asks for a name. The 1 returned after opening the chooser means
// that the save is under way, not that a file was written.
int annot_file_save(AnnotDataStruct *s) {
    if (!s)
        return 0;
    if (s->file_name && *s->file_name && exists(s->file_name))
        return annot_save_check_name(s, s->kind, s->file_name);
    annot_save_chooser(s);
    return 1;
}

void annot_save_chooser(AnnotDataStruct *s) {
    if (!s)
        return;
    // The choosers are made anew at each call because the state is bound into them as callback
    // data; one kept from an earlier call would hand its callbacks the earlier state.
    g_chsr_free_info(vector_chooser);
    g_chsr_free_info(header_chooser);
    g_arc_chsr_free_info(coverage_chooser);
    vector_chooser =
        g_chsr_create_info(15, "Save Map Composition File", nullptr, &annot_save_chosen, s);
    header_chooser =
        g_chsr_create_info(13, "Save Map Composition File", nullptr, &annot_save_chosen, s);
    coverage_chooser = g_arc_chsr_create_info(1, nullptr, &annot_save_coverage_chosen, s);
    if (!vector_chooser || !header_chooser || !coverage_chooser) {
        g_pop_warning(nullptr, "Unable to open file chooser");
        return;
    }
    g_chsr_set_cancel(vector_chooser, &annot_save_cancelled);
    g_chsr_set_cancel(header_chooser, &annot_save_cancelled);
    g_arc_chsr_set_cancel(coverage_chooser, &annot_save_coverage_cancelled);
    shown_chooser = s->kind == 1 ? 1 : s->kind == 2 ? 2 : 0;
    if (shown_chooser == 1) {
        if (s->file_name && *s->file_name) {
            g_chsr_set_fn(header_chooser, s->file_name);
        } else {
            // Regions without a file yet are offered a name derived from the algorithm. The string
            // belongs to this function and is freed after use.
            char *h = annot_default_region_header(s->algorithm);
            g_chsr_set_fn(header_chooser, h);
            free(h);
        }
        g_chsr_open(header_chooser);
    } else if (shown_chooser == 2) {
        g_arc_chsr_set_fn(coverage_chooser, s->file_name);
        g_arc_chsr_open(coverage_chooser);
    } else {
        g_chsr_set_fn(vector_chooser, s->file_name);
        g_chsr_open(vector_chooser);
    }
}

int annot_save_chooser_shown() {
    return shown_chooser;
}

// Common end of all three choosers. It saves in the state's own kind, so a save from here does not
// convert. Returns 1 when the name was accepted, even if the overwrite question is still open, and
// 0 when it was refused.
int annot_save_chosen(g_chsr_info *, const char *name, void *state, int) {
    auto *s = static_cast<AnnotDataStruct *>(state);
    if (!s)
        return 0;
    // A state being saved on its way out leaves the palette alone; otherwise the tool goes back to
    // selecting before the save.
    const bool closing = s->close_after_save != 0;
    if (!closing && annot_is_open())
        back_to_select_tool(s);
    // Both flags must be set before the name is checked: for a new file annot_save_check_name
    // writes at once, and annot_file_save_as reads and clears them during that call.
    pending_from_chooser = true;
    pending_closing = closing;
    const int r = annot_save_check_name(s, s->kind, name);
    if (r != 1)
        pending_from_chooser = false;
    return r;
}

// The coverage chooser reports a cancel as a null name, which is sent on to the cancel path.
void annot_save_coverage_chosen(g_arc_chsr_info *record, char *name, void *state) {
    if (!name) {
        annot_save_coverage_cancelled(record, name, state);
        return;
    }
    annot_save_chosen(nullptr, name, state, 0);
}

// Cancelling matters only for a state that is waiting to close after its save, since its changes
// would be lost; in other cases the chooser just goes away.
int annot_save_cancelled(g_chsr_info *, const char *, void *state, int) {
    auto *s = static_cast<AnnotDataStruct *>(state);
    if (s && s->close_after_save)
        g_getyn(nullptr,
                "Annotation has closed - do you really want to cancel your file save (and lose "
                "your changes) ?",
                &annot_save_cancel_answer, s);
    return 1;
}

void annot_save_coverage_cancelled(g_arc_chsr_info *, char *, void *state) {
    annot_save_cancelled(nullptr, nullptr, state, 0);
}

// Answer 1 discards the state, and s must not be used after annot_close_state. Any other answer
// opens the chooser again, so the state stays until it is saved or given up.
void annot_save_cancel_answer(int answer, void *state) {
    auto *s = static_cast<AnnotDataStruct *>(state);
    if (!s)
        return;
    if (answer == 1) {
        annot_close_state(0, s);
        g_pop_warning(nullptr, "File save has been cancelled.\nAll annotation changes have been "
                               "lost.");
    } else {
        annot_save_chooser(s);
    }
}

// Classifies a name without changing anything on disk: 0 no name or no path, 1 free, 2 already
// there, -1 not a usable coverage name, -2 the coverage's path is taken by something other than a
// directory. The target receives the path to show to the user; it stays empty for 0 and -1.
int annot_save_check_target(int kind, const char *name, std::string *target) {
    if (target)
        target->clear();
    if (!name || !*name)
        return 0;
    // Vector and header names are paths already and are tested as they stand; only coverage names
    // need unpacking.
    if (kind != 2) {
        if (target)
            *target = name;
        return exists(name) ? 2 : 1;
    }
    char *workspace = nullptr, *cover = nullptr, *width = nullptr;
    const bool named =
        annot_is_coverage_spec(name) && arcinfo_unpack_fspec(name, &workspace, &cover, &width) == 0;
    // The coverage is a directory of the workspace: one plain name, never a path of its own.
    const bool plain = named && cover && *cover && strchr(cover, '/') == nullptr &&
                       strcmp(cover, ".") != 0 && strcmp(cover, "..") != 0;
    if (!plain) {
        free(workspace);
        free(cover);
        free(width);
        return -1;
    }
    char *path = nullptr;
    KSM_concat_filepath(&path, workspace, cover);
    free(workspace);
    free(cover);
    free(width);
    if (!path)
        return 0;
    // Set before the stat, because the warning for -2 shows this path too.
    if (target)
        *target = path;
    struct stat st {};
    const int r = stat(path, &st) != 0 ? 1 : S_ISDIR(st.st_mode) ? 2 : -2;
    free(path);
    return r;
}

// Gate in front of each write: checks the name, stores it with its kind in the state, then writes
// at once or asks first. The kind may differ from the state's own, which makes annot_file_save_as
// convert. A result of 1 tells that the name was accepted, not that the write succeeded.
int annot_save_check_name(AnnotDataStruct *s, int kind, const char *name) {
    if (!s)
        return 0;
    if (!name || !*name) {
        g_pop_warning(nullptr, "The save operation requires a valid filename.\nNo filename has "
                               "been specified.");
        return 0;
    }
    if (refused_while_loading(s))
        return 0;
    std::string target;
    const int checked = annot_save_check_target(kind, name, &target);
    if (checked == -1)
        g_pop_warning(nullptr,
                      "The selected name:\n%s\nis invalid for an ARC/INFO coverage.\nPlease try "
                      "again",
                      name);
    else if (checked == -2)
        g_pop_warning(nullptr,
                      "The selected coverage:\n%s\nalready exists and is the wrong type.\n\n"
                      "Please try again.",
                      target.c_str());
    if (checked <= 0)
        return 0;
    // Copied before the old target is freed, so that a name pointing at the old target stays
    // readable.
    char *copy = strdup(name);
    free(s->save_target);
    s->save_target = copy;
    s->save_target_kind = kind;
    annot_pending_save = s;
    pending_existed = checked == 2;
    if (pending_existed)
        ask_overwrite(target.c_str());
    else
        annot_file_save_as();
    return 1;
}

// Writes the pending state, or the current one when none is pending, to its stored target. Equal
// kinds go straight to a writer; differing kinds pass through a temporary conversion. Returns 1
// only after a successful write.
int annot_file_save_as() {
    AnnotDataStruct *s = annot_pending_save ? annot_pending_save : annot_current();
    // The pending values are taken over and cleared before the first early return, so that a save
    // that fails here does not pass them on to the next one.
    const bool from_chooser = pending_from_chooser, existed = pending_existed,
               closing = pending_closing;
    annot_pending_save = nullptr;
    pending_from_chooser = pending_closing = false;
    if (!s)
        return 0;
    if (!s->algorithm) {
        g_pop_warning(nullptr, "No Algorithm structure - annot_file_save_as\n");
        return 0;
    }
    if (!s->layer) {
        g_pop_warning(nullptr, "No Stream structure - annot_file_save_as\n");
        return 0;
    }
    const int t = s->save_target_kind, k = s->kind;
    const char *target = s->save_target;
    int wrote = 0;
    // With equal kinds the extension picks the writer: "a.ksv" goes to the vector writer, "a.kss"
    // to the regions, a coverage name or one without extension to the coverage writer, and the
    // rest to the vector writer. Without a target the layer's own file name supplies the
    // extension.
    if (t == k) {
        const char *n = target && *target ? target : s->layer->FileExtent;
        char *e = n ? KSM_get_ext(n) : nullptr;
        if (same_text(e, ".ksv") || annot_ends_with(e, ".ksv") || annot_ends_with(e, ".ksv $$ALG"))
            wrote = annot_save_vector_file(s, target);
        else if (same_text(e, ".kss"))
            wrote = annot_save_regions(s, target);
        else if (annot_is_coverage_spec(target) || !e || !*e)
            wrote = annot_save_coverage(s, target);
        else
            wrote = annot_save_vector_file(s, target);
        free(e);
    } else if (t == 1) {
        // Vector objects can go to the region writer as they are; a coverage must first be turned
        // into objects, which are dropped again whether or not the write worked.
        if (k == 0) {
            wrote = annot_save_regions(s, target);
        } else if (k == 2) {
            if (!coverage_to_objects(s))
                return 0;
            wrote = annot_save_regions(s, target);
            drop_converted_objects(s);
        }
    } else if (t == 2) {
        if (!s->layer->dshdr)
            return 0;
        ArcCoverage *made = nullptr;
        // The handle only borrows the layer's header for the conversion.
        VectorFile handle{};
        handle.header = s->layer->dshdr;
        handle.source_id = handle.target_id = -1;
        if (ksmarc_ksv_to_arc_cover(s->layer->dshdr, &handle, s->first, &made) != 0 || !made) {
            g_pop_warning(nullptr, "Error converting to ARC/INFO coverage\nLast error was: %s",
                          KSS_error_text());
            return 0;
        }
        // The state keeps its own (a vector state has none); the converted one is held for the
        // writer only.
        ArcCoverage *own = s->cover;
        s->cover = made;
        wrote = annot_save_coverage(s, target);
        // Unloads the converted coverage while s->cover still points to it. Restoring the state's
        // own first would unload the wrong one.
        ksmarc_unload_cover(&s->cover);
        s->cover = own;
    } else if (t == 0) {
        if (k == 1) {
            wrote = annot_save_vector_file(s, target);
        } else if (k == 2) {
            if (!coverage_to_objects(s))
                return 0;
            wrote = annot_save_vector_file(s, target);
            drop_converted_objects(s);
        }
    }
    // A failed write stops here, so a state waiting to close stays open and keeps its changes.
    if (!wrote)
        return 0;
    if (from_chooser) {
        annot_status(
            (std::string(existed ? "Saved To File" : "Created File") + " " + (target ? target : ""))
                .c_str());
        if (!closing)
            s->layer->TurnedOff = 0;
        notify_change_no_refresh(0x20, nullptr);
    }
    // Last step, since the state may not be touched once it has been closed.
    if (s->close_after_save)
        annot_close_state(0, s);
    return 1;
}

// Makes a dynamic ARC/INFO layer editable with ksm_vec. Returns 1 only when it changed the layer;
// a second call finds CanEdit set and returns 0.
int annot_arcinfo_layer_to_vec(Stream *l) {
    if (!l || l->Type != Stream_DynamicLink || l->CanEdit)
        return 0;
    const char *p = l->FilterProgramName;
    if (!same_text(p, "ksmps_arc_info") && !same_text(p, "ksmps_arc_info_full") &&
        !same_text(p, "ksmps_arc"))
        return 0;
    l->CanEdit = 1;
    // The layer owns this string, so the old one is freed before the new copy takes its place.
    free(l->EditProgram);
    l->EditProgram = strdup("ksm_vec");
    return 1;
}

// The same change for the region outline and region fill layers.
int annot_region_layer_to_vec(Stream *l) {
    if (!l || l->Type != Stream_DynamicLink || l->CanEdit)
        return 0;
    const char *p = l->FilterProgramName;
    if (!same_text(p, "ksmps_region_outline") && !same_text(p, "ksmps_region_fill"))
        return 0;
    l->CanEdit = 1;
    free(l->EditProgram);
    l->EditProgram = strdup("ksm_vec");
    return 1;
}
