// Closing annotation: one state, asking first when it holds changes, the palette's Close on one
// or all windows, and the end of annotation that closes the palette and the dialogs.
#include "annot_map_item.h"
#include "annot_state.h"

#include "annot_align.h"
#include "annot_attrib.h"
#include "annot_deferred.h"
#include "annot_entry.h"
#include "annot_info_dialog.h"
#include "annot_palette.h"
#include "annot_text_dialog.h"
#include "canvas_service.h"
#include "notify.h"
#include "preferences.h"

#include "kestrum/records/algorithm.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/load_layer.h"
#include "ksmguig/notices.h"

#include <algorithm>
#include <cstring>

namespace {

// Ends annotation for one window or all of them, asking about unsaved changes on the way. The
// palette's Close and the answers to its questions lead to annot_close_state, which either
// finishes through close_now or, while the file loader is busy, queues the close for a timer.
// Questions and the timer hold bare state pointers for a while, so the code checks that a state is
// still alive before using it. Answer 1 opens the save chooser and leaves the state in place;
// other answers detach it, give its layer back to the display and free it.
constexpr const char *kSaveQuestion = "The annotation system has updated the objects for this "
                                      "layer.\nDo you wish to select a file to save the changes "
                                      "into before exiting.";
constexpr const char *kMultiClose =
    "Warning: The Annotation system is currently open on more than one window.\n\nYou can "
    "either shut it down on just the current window or shut it down on all windows.\n\nIf you "
    "shut it down on all windows all unsaved changes will be lost.";

// The question asked on Close while annotation is open on several windows, made on first use
// and kept by the notice.
struct AnnotMultiCloseNotice : g_single_dialog<AnnotMultiCloseNotice, vnotice> {
    using g_single_dialog::g_single_dialog;
};

// Closes waiting for the file loader to stop: answer and state, finished from a timer.
std::vector<std::pair<int, AnnotDataStruct *>> waiting;
// Made at the first wait and then kept; later waits only start it again.
vtimer *wait_timer = nullptr;

// The pointer may be stale by the time the user answers; annot_close_state tests it before any
// use.
void answer_close(int answer, void *data) {
    annot_close_state(answer, static_cast<AnnotDataStruct *>(data));
}

void save_first(AnnotDataStruct *s) {
    // The state is not freed on this path. The flag is set before the chooser opens, so the save
    // that follows can see that a close is due.
    s->close_after_save = 1;
    annot_save_chooser(s);
}

// Gives the layer back to the display: reloaded from its dataset, or taken out of its surface
// when nothing was ever saved into it (turned off when it is the surface's only layer).
void give_back_layer(Algorithm *a, Stream *l) {
    for (Surface *surface = a ? a->surfaces : nullptr; surface; surface = surface->next) {
        Stream *previous = nullptr;
        for (Stream *at = surface->streams; at; previous = at, at = at->next) {
            if (at != l)
                continue;
            l->BeingAnnotated = 0;
            // A missing name and an empty one both count as no dataset.
            if (l->Dataset && *l->Dataset) {
                g_load_data_source_into_layer(
                    a, l, l->Dataset,
                    {.this_layer_only = true, .reproject = pref_reproject_on_fly()});
                return;
            }
            // The only layer of a surface is kept and turned off, so the surface is not left with
            // an empty list.
            if (!previous && !l->next) {
                l->TurnedOff = 1;
                return;
            }
            // For layers A, B, C with B removed, A is linked to C, and a current layer of B
            // becomes A. If A is removed, the list starts at B and B becomes current.
            if (previous)
                previous->next = l->next;
            else
                surface->streams = l->next;
            if (a->current_layer == l)
                a->current_layer = previous ? previous : l->next;
            // The layer carries no link into the layers that stay when it is freed.
            l->next = nullptr;
            ef_stream(l);
            return;
        }
    }
}

// Closing finishes after the user's answer or the loader's stop: the window current by then
// gives back the layer and is redrawn.
void close_now(int answer, AnnotDataStruct *s) {
    DestStruct *current = app_current_window();
    if (s->orphaned || !current) {
        // Closed without touching a window or layer (the answer 1 of an orphan saves first).
        if (s->orphaned && answer == 1) {
            save_first(s);
            return;
        }
        // Asked before the state is freed, since the palette's state may be different afterwards.
        // The pointer mode is restored only if this was the palette's state.
        const bool current = annot_current() == s;
        annot_palette_enable(s, 0);
        annot_state_free(s);
        if (current)
            canvas_service().set_pointer_mode_all(get_pointer_mode());
        return;
    }
    if (answer == 1) {
        save_first(s);
        return;
    }
    DestStruct *window = nullptr;
    // Looks for the window that shows this state; the walk ends at the first window without a
    // canvas. None may be found, and the redraw below then falls back to the current window.
    for (DestStruct *w = current_device ? current_device->first_dest : nullptr; w && w->canvas;
         w = w->next)
        if (w->annotation == s) {
            window = w;
            canvas_service().set_popup_menu(w->canvas, 1);
        }
    // Layer and algorithm are read before the detach, and the redraw flag before the free, because
    // they are needed after those steps.
    Stream *layer = s->layer;
    Algorithm *algorithm = s->algorithm;
    annot_palette_enable(s, 0);
    annot_state_detach(s);
    annot_status("Map Composition system closed");
    if (layer) {
        give_back_layer(algorithm ? algorithm : current->algorithm, layer);
        if (!algorithm || algorithm == current->algorithm) {
            // Set before the notification goes out, so its receivers already find it on the state,
            // which is freed only further down.
            s->pending_action = 1;
            notify_change(CHANGE_ALGORITHM, algorithm);
        }
    }
    const unsigned char redraw = s->redraw_on_close;
    annot_state_free(s);
    DestStruct *shown = window ? window : current;
    if ((redraw || !window) && shown)
        annot_refresh_window(shown);
    canvas_service().set_pointer_mode_all(get_pointer_mode());
}

void waited(vtimer *) {
    if (annot_load_busy())
        return;
    vtimerStop(wait_timer);
    // The list is moved out before it is walked. A close that queues a new entry then adds to an
    // empty list instead of changing the one being read.
    auto closes = std::move(waiting);
    waiting.clear();
    for (auto &[answer, s] : closes)
        if (annot_state_alive(s))
            close_now(answer, s);
}

int count_annotated() {
    int n = 0;
    for (DestStruct *w = current_device ? current_device->first_dest : nullptr; w; w = w->next)
        n += w->annotation ? 1 : 0;
    return n;
}

void last_answer(int answer, void *data) {
    auto *s = static_cast<AnnotDataStruct *>(data);
    if (!annot_state_alive(s))
        return;
    // Answer 1 opens the save chooser, other answers close without saving; the palette and dialogs
    // are closed either way.
    if (answer == 1)
        save_first(s);
    else
        annot_close_state(0, s);
    annot_shutdown();
}

int close_current(vnotice *n, vevent *) {
    auto *s = static_cast<AnnotDataStruct *>(vdialogGetData(n));
    // The state was stored when the notice opened and may have been closed since, in which case
    // the button does nothing more.
    if (!annot_state_alive(s))
        return 1;
    if (s->modified)
        g_getyn(nullptr, kSaveQuestion, &answer_close, s);
    else
        annot_close_ask(s, 1);
    return 1;
}

int close_all(vnotice *, vevent *) {
    // The states are collected first, because closing one changes the windows being walked. Answer
    // 0 closes each without saving, as the notice's text warns.
    std::vector<AnnotDataStruct *> states;
    for (DestStruct *w = current_device ? current_device->first_dest : nullptr; w; w = w->next)
        if (auto *s = annot_state_of(w))
            states.push_back(s);
    for (AnnotDataStruct *s : states)
        annot_close_state(0, s);
    annot_shutdown();
    return 1;
}

} // namespace

void annot_close_state(int answer, AnnotDataStruct *s) {
    if (!s || !annot_state_alive(s))
        return;
    if (annot_load_busy()) {
        // The loader stops within its next batch; the close is finished once it has.
        s->loading = 0;
        waiting.emplace_back(answer, s);
        if (!wait_timer) {
            wait_timer = vtimerCreate();
            vtimerSetPeriod(wait_timer, 0, 100000000);
            vtimerSetNotify(wait_timer, &waited);
        }
        vtimerStart(wait_timer);
        return;
    }
    close_now(answer, s);
}

void annot_close_ask(AnnotDataStruct *s, int clear_mark) {
    if (!s || !app_current_window())
        return;
    // The layer's mark is cleared before the question is asked, so it stays cleared whatever the
    // answer.
    if (clear_mark && s->layer)
        s->layer->BeingAnnotated = 0;
    if (s->modified)
        g_getyn(nullptr,
                s->kind >= 0 && s->kind <= 2
                    ? kSaveQuestion
                    : "The annotation system has updated the objects for this layer.\nDo you "
                      "wish to save the file before exiting.",
                &answer_close, s);
    else
        annot_close_state(0, s);
}

void annot_close_request() {
    AnnotDataStruct *s = annot_current();
    const int n = count_annotated();
    if (!app_current_window() || !s || n == 0) {
        annot_shutdown();
        return;
    }
    // With one annotated window, answering also ends annotation as a whole. With two or more, the
    // notice below decides between the current window and all of them.
    if (n == 1) {
        if (s->modified) {
            g_getync(nullptr, kSaveQuestion, &last_answer, s);
        } else {
            annot_close_ask(s, 1);
            annot_shutdown();
        }
        return;
    }
    vnotice *multi_close_notice = AnnotMultiCloseNotice::the_dialog();
    if (!multi_close_notice) {
        multi_close_notice = vnoticeCreate();
        AnnotMultiCloseNotice::adopt(multi_close_notice);
        vnoticeSetTitle(multi_close_notice, g_get_title());
        vnoticeSetText(multi_close_notice, kMultiClose);
        vnoticeSetOkTitle(multi_close_notice, "Close &Current");
        vnoticeSetNoTitle(multi_close_notice, "Close &All");
        vnoticeShowNo(multi_close_notice, 1);
        vnoticeShowCancel(multi_close_notice, 1);
        vnoticeSetOkHook(multi_close_notice, &close_current);
        vnoticeSetNoHook(multi_close_notice, &close_all);
    }
    // The notice is built once but used for different states, so its state is replaced at each
    // opening; its button hooks read it from there.
    vdialogSetData(multi_close_notice, s);
    vwindowPlace(multi_close_notice, vwindowGetRoot(), vrectPLACE_CENTER, vrectPLACE_CENTER);
    g_notice_shown(kMultiClose);
    vnoticeOpen(multi_close_notice);
}

void annot_shutdown() {
    // Closing is skipped for a palette that does not exist or is not open, so this can run when
    // annotation was never started.
    if (vdialog *palette = annot_palette_dialog(); palette && vwindowIsOpen(palette))
        vdialogClose(palette);
    annot_line_dialog_close();
    annot_text_dialog_hide();
    annot_extent_dialog_close();
    annot_attrib_close();
    annot_point_dialog_close();
    annot_align_close();
    annot_info_close();
    close_map_comp_dialogs();
}
