// The probe's steps for annotation files (see probe_annot_files.h).
#include "probe_annot_files.h"
#include "current_window.h"

#include "annot_handles.h"
#include "annot_line_edit.h"
#include "annot_load.h"
#include "annot_new_dialog.h"
#include "annot_open_dialog.h"
#include "annot_save.h"
#include "annot_state.h"
#include "canvas.h"
#include "startup.h"

#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/platform/system_calls.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/chsr.h"
#include "ksmguig/resources.h"
#include "rovuzu/rovuzu.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace {

// Prints one "obj:" line per object. Poly and box types go on to print their style and one "pt:"
// line per vertex; any other type prints only its x and y. The %.17g format keeps enough digits to
// tell any two different doubles apart, so dumps taken before a save and after a load can be
// compared exactly.
void dump_object(const VectorObject *o) {
    printf("obj: type %d page %d attrib '%s'", o->type, o->page_flag, o->attrib ? o->attrib : "");
    switch (o->type) {
    case VOBJ_POLY:
    case VOBJ_BOX:
    case VOBJ_POLYGON:
    case VOBJ_MAP_BOX:
    case VOBJ_MAP_POLYGON:
        printf(" closed %d width %g colour %d %d %d fill %d pen %d n %d\n", o->poly.closed,
               static_cast<double>(o->poly.width), o->poly.clr[0], o->poly.clr[1], o->poly.clr[2],
               o->poly.fill, o->poly.pen, o->poly.npts);
        for (int i = 0; i < o->poly.npts; i++)
            printf("pt: %.17g %.17g\n", o->poly.pts[i].x, o->poly.pts[i].y);
        // Boxes also print the corners held in the object itself, next to the vertex list, so a
        // disagreement between the two shows in the dump.
        if (o->type == VOBJ_BOX || o->type == VOBJ_MAP_BOX)
            printf("corners: %.17g %.17g %.17g %.17g\n", o->x1, o->y1, o->x2, o->y2);
        break;
    default:
        printf(" at %.17g %.17g\n", o->x, o->y);
    }
}

// The write, rename or unlink on a file of one directory that fails (counting down; 0: none);
// the program's other threads use the table too, and their calls elsewhere do not count.
std::atomic<int> fail_countdown{0};
// Set by the fail-io and fail-rename steps. While it is empty no path matches, so nothing is
// counted.
std::string fail_directory;
// Guards fail_fds, which opens add to and writes look up, possibly from different threads.
std::mutex fail_lock;
std::set<int> fail_fds; // descriptors opened on files of the directory
// A plain prefix test on the path exactly as the caller passed it: a relative path does not match
// an absolute directory, and "/tmp/w" matches both "/tmp/w/a" and "/tmp/w2". A null path never
// matches.
bool under(const char *path) {
    return path && !fail_directory.empty() &&
           std::string(path).compare(0, fail_directory.size(), fail_directory) == 0;
}
// Consumes one count per call, so callers must test it last, after they know that the call
// concerns the directory. From 3, the first two calls return false (3 to 2, 2 to 1), the third
// returns true (1 to 0), and later ones return false because 0 is no longer positive: one failure
// per arming.
bool fails_now() {
    return fail_countdown > 0 && --fail_countdown == 0;
}
// A write receives only a descriptor, not a path, so whether it counts was decided when
// watching_open saw the file opened.
bool counted_fd(int fd) {
    std::lock_guard<std::mutex> g(fail_lock);
    return fail_fds.count(fd) > 0;
}
// Never fails on purpose; it makes the real call and notes which descriptors belong to the
// directory. Without it failing_write and failing_pwrite would have nothing to match.
int watching_open(const char *path, int flags, mode_t mode) {
    const int fd = kestrum::sys::default_calls().open(path, flags, mode);
    std::lock_guard<std::mutex> g(fail_lock);
    if (fd >= 0) {
        // Descriptor numbers are reused after a close, and closes are not watched here. A number
        // that now belongs to a file elsewhere must therefore be dropped, or writes to that file
        // would use up the countdown.
        if (under(path))
            fail_fds.insert(fd);
        else
            fail_fds.erase(fd);
    }
    return fd;
}
// The failing call writes nothing: the comma expression sets errno to EIO and then yields -1, as a
// failed system write does. The order of the tests matters, since fails_now changes the countdown.
ssize_t failing_write(int fd, const void *b, size_t n) {
    if (counted_fd(fd) && fails_now())
        return errno = EIO, -1;
    return kestrum::sys::default_calls().write(fd, b, n);
}
// Shares the countdown with failing_write, so writes of both sorts are numbered in one sequence.
ssize_t failing_pwrite(int fd, const void *b, size_t n, off_t at) {
    if (counted_fd(fd) && fails_now())
        return errno = EIO, -1;
    return kestrum::sys::default_calls().pwrite(fd, b, n, at);
}
// Counts once when either name is under the directory, even if both are. On the injected failure
// the real rename is not made, so both names stay as they were.
int failing_rename(const char *a, const char *b) {
    if ((under(a) || under(b)) && fails_now())
        return errno = EIO, -1;
    return kestrum::sys::default_calls().rename(a, b);
}
// The injected failure leaves the file in place.
int failing_unlink(const char *a) {
    if (under(a) && fails_now())
        return errno = EIO, -1;
    return kestrum::sys::default_calls().unlink(a);
}

// The new-annotation dialog as it stands: open or closed, the kind chosen, free geometry, datum,
// projection, file field, the four extents fields and the algorithm's layer count.
void print_new_dialog(const char *step) {
    // May be null, in which case the window prints as closed and the text fields as "-".
    vdialog *d = annot_new_dialog();
    // Gives "-" when there is no dialog, no item of that name, or the item is not a text item, so
    // the line keeps its number of fields. An empty text prints as nothing and stays distinct from
    // "-".
    auto text = [&](const char *name) -> std::string {
        auto *t = d ? dynamic_cast<vtextitem *>(g_item_recurse_plus(d, name, __FILE__, __LINE__))
                    : nullptr;
        return t ? vtextitemGetText(t) : "-";
    };
    // With no current window or no algorithm, the layer count prints as -1 and the "new-alg" line
    // is left out.
    const Algorithm *a = current_dest ? current_dest->algorithm : nullptr;
    printf("%s: %s kind %d free %d layers %d\n", step, d && vwindowIsOpen(d) ? "open" : "closed",
           annot_new_chosen_kind(), annot_new_geometry_is_free(), a ? nr_streams_in_alg(a) : -1);
    printf("new-datum: %s proj %s\n", annot_new_shown_datum() ? annot_new_shown_datum() : "-",
           annot_new_shown_projection() ? annot_new_shown_projection() : "-");
    printf("new-file: %s\n", text("annot_new_file_name").c_str());
    printf("new-extents: %s %s %s %s\n", text("annot_new_extents_tl_x").c_str(),
           text("annot_new_extents_tl_y").c_str(), text("annot_new_extents_br_x").c_str(),
           text("annot_new_extents_br_y").c_str());
    if (a)
        printf("new-alg: %.17g %.17g %.17g %.17g\n", a->TopLeftCorner.x, a->TopLeftCorner.y,
               a->BottomRightCorner.x, a->BottomRightCorner.y);
}

// A repeating 20 ms timer of the GUI thread and its firings.
vtimer *tick_timer = nullptr;
// Raised by tick as timer events are handled and zeroed by "annot-ticks start".
int ticks = 0;
void tick(vtimer *) {
    ticks++;
}

// True for anything stat can reach, directories included; a null or empty path and any stat error
// give false.
bool exists(const char *path) {
    struct stat st {};
    return path && stat(path, &st) == 0;
}

} // namespace

// Dispatches on the step's name; words stands just after it, at the arguments. True means the step
// was recognised, even when it could only print "no annotation"; false leaves the step to other
// handlers.
bool annot_files_probe_step(const std::string &step, std::istringstream &words) {
    if (step == "annot-load") {
        // The rest of the line (a coverage name holds a blank), then an optional keep 0 or 1.
        std::string name;
        // With nothing left on the line, name stays empty and the load below is given a null name.
        std::getline(words >> std::ws, name);
        int keep = 0;
        // Only a final blank followed by 0 or 1 counts as the keep word: "a b 1" loads "a b" with
        // keep 1, while "dir|c|1 point" is taken whole. The length test leaves at least one
        // character of name.
        if (name.size() > 2 && name[name.size() - 2] == ' ' &&
            (name.back() == '0' || name.back() == '1')) {
            keep = name.back() - '0';
            name.resize(name.size() - 2);
        }
        printf("annot-load: %d\n", annot_load_file(name.empty() ? nullptr : name.c_str(), keep));
        return true;
    }
    if (step == "annot-wait") {
        // Until no load runs, waits or has batches on their way (at most a minute).
        annot_load_set_batch_observer([](int n) { printf("batch %d\n", n); });
        // A steady clock, so that a change of the system time cannot stretch or cut the wait.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (annot_load_outstanding() > 0 && std::chrono::steady_clock::now() < until) {
            // Steps run inside a client event, so the queue's events are run here directly.
            veventProcessFor(20);
            veventFlushProcessing();
        }
        // One more turn of the event loop after the count reaches zero, with the observer still
        // set, so that batches handled now are printed too.
        veventProcessFor(50);
        veventFlushProcessing();
        // Taken off again so that loads in later steps print no batch lines unless they are waited
        // for.
        annot_load_set_batch_observer(nullptr);
        // The count is read afresh: a load that ends during the extra turn above is reported as
        // done, not as a timeout.
        printf("annot-wait: %s\n", annot_load_outstanding() ? "timeout" : "done");
        return true;
    }
    if (step == "annot-busy") {
        printf("annot-busy: running %d outstanding %d\n", annot_load_busy(),
               annot_load_outstanding());
        return true;
    }
    if (step == "annot-files-close") {
        // Closes the current window's annotation as closing the window does.
        const auto t0 = std::chrono::steady_clock::now();
        // Only this call is timed. The result is printed as a word against a limit of 500 ms, so
        // the output does not vary with the exact duration.
        annot_close_state(0, annot_state_of(current_dest));
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        printf("annot-files-close: %s\n", ms < 500 ? "at once" : "late");
        return true;
    }
    if (step == "annot-load-chooser") {
        // annot-load-chooser [NAME]: the Load chooser opened, and answered with NAME when given.
        std::string chosen;
        std::getline(words >> std::ws, chosen);
        AnnotDataStruct *s = annot_state_of(current_dest);
        annot_load_chooser(s);
        // Fetched while the chooser is up, because the name is read from it before the close and
        // the same pointer is handed to annot_load_chosen after it.
        g_chsr_info *shown = g_chsr_get_info();
        const char *fn = shown ? g_chsr_get_fn(shown) : nullptr;
        printf("annot-load-chooser: %d name %s\n", annot_load_chooser_shown(),
               fn && *fn ? fn : "-");
        g_chsr_close();
        // Without a name the step only opens, reports and closes the chooser; no load is started
        // from here.
        if (!chosen.empty() && shown)
            annot_load_chosen(shown, chosen.c_str(), s, 0);
        return true;
    }
    if (step == "annot-region-header") {
        char *h = annot_default_region_header(current_dest ? current_dest->algorithm : nullptr);
        printf("region-header: %s\n", h ? h : "-");
        // The header string belongs to the caller and is released with free, which accepts null.
        free(h);
        return true;
    }
    if (step == "fail-io") {
        int n = 0;
        // "fail-io 3 /tmp/w" makes the third write, pwrite, rename or unlink on that directory's
        // files fail, all four sharing one count. With a number alone, the directory from the
        // earlier step stays in fail_directory.
        words >> n >> fail_directory;
        fail_countdown = n;
        // The table goes back to the real calls first, so hooks from an earlier step do not
        // linger; with n of 0 that is the whole effect.
        kestrum::sys::calls = kestrum::sys::default_calls();
        if (n > 0) {
            // Files opened before this point are not in the set unless an earlier arming recorded
            // them, so the step has to come before the operation that opens the file.
            kestrum::sys::calls.open = &watching_open;
            kestrum::sys::calls.write = &failing_write;
            kestrum::sys::calls.pwrite = &failing_pwrite;
            kestrum::sys::calls.rename = &failing_rename;
            kestrum::sys::calls.unlink = &failing_unlink;
        }
        printf("fail-io: %d\n", n);
        return true;
    }
    if (step == "fail-rename") { // the n-th rename of a file under the directory fails
        int n = 0;
        words >> n >> fail_directory;
        fail_countdown = n;
        // Resetting the whole table matters here: write and unlink hooks left by fail-io would
        // otherwise take counts meant for renames alone.
        kestrum::sys::calls = kestrum::sys::default_calls();
        if (n > 0)
            kestrum::sys::calls.rename = &failing_rename;
        printf("fail-rename: %d\n", n);
        return true;
    }
    if (step == "annot-save" || step == "annot-save-as") {
        AnnotDataStruct *s = annot_state_of(current_dest);
        int kind = s ? s->kind : 0;
        std::string name;
        // The kind stands before the name and must be read first, as the name takes the rest of
        // the line.
        if (step == "annot-save-as")
            words >> kind;
        // The rest of the line: a coverage name holds a blank ("2.5 point").
        std::getline(words >> std::ws, name);
        if (!s) {
            printf("%s: no annotation\n", step.c_str());
            return true;
        }
        // Stops at the name check and prints its result; no save function is called from this
        // branch.
        if (step == "annot-save-as") {
            printf("annot-save-as: %d\n", annot_save_check_name(s, kind, name.c_str()));
            return true;
        }
        // The palette's Save; the Save chooser, when it opens, is answered with the name.
        const bool in_place = s->file_name && *s->file_name && exists(s->file_name);
        // Whether the file existed was settled before this call, since the save itself may create
        // the file or change the state's name.
        int r = annot_file_save(s);
        if (!in_place) {
            // Two choosers can be waiting for an answer: the file chooser, whose result replaces
            // r, and the coverage chooser (shown value 2), after which r is still what
            // annot_file_save returned.
            if (g_chsr_info *info = g_chsr_get_info()) {
                g_chsr_close();
                r = annot_save_chosen(info, name.c_str(), s, 0);
            } else if (annot_save_chooser_shown() == 2) {
                annot_save_coverage_chosen(nullptr, name.data(), s);
            }
        }
        // "chooser yes" means that the annotation had no existing file before the save.
        printf("annot-save: %d chooser %s\n", r, in_place ? "no" : "yes");
        return true;
    }
    if (step == "annot-merge" || step == "annot-split" || step == "annot-remove" ||
        step == "annot-insert-place" || step == "annot-arc-length" || step == "annot-move-vertex") {
        // These steps work on the canvas, so an annotation without a domain is turned away as
        // well. Merge, split and remove go on to the listing at the end; the other three print
        // their own result and return.
        AnnotDataStruct *s = annot_state_of(current_dest);
        if (!s || !s->domain) {
            printf("%s: no annotation\n", step.c_str());
            return true;
        }
        const int n = vdomainGetObjectCount(s->domain);
        // An index outside the canvas gives null. The count n is taken before any edit, so this
        // helper serves only the steps that look up one item.
        auto item_at = [&](int i) {
            return i >= 0 && i < n ? vdomainGetObjectAt(s->domain, i) : nullptr;
        };
        if (step == "annot-merge") {
            annot_merge_polylines(s);
        } else if (step == "annot-split" || step == "annot-remove") {
            // The handles of the selected line's vertices picked as a Shift click on each
            // picks it.
            vdomainObject *line = nullptr;
            int count = 0;
            annot_find_selected_polyline(s, 1, &line, &count);
            // Clears earlier picks, so that the split or removal acts on the vertices named in
            // this step alone.
            annot_handles_unselect(s);
            int v = 0;
            while (words >> v)
                for (const SelectionHandle *h : annot_handles_all(s)) {
                    // The data pointer is read as VertexHandleData only for vertex handles; other
                    // kinds are skipped.
                    const auto *d = h->kind == ANNOT_HANDLE_VERTEX
                                        ? static_cast<const VertexHandleData *>(h->data)
                                        : nullptr;
                    // The index alone is not enough, as handles of other lines can carry the same
                    // one. An index with no matching handle is passed over silently.
                    if (d && d->object == line && d->index == v) {
                        // The handle's own position serves as the click. The break that follows
                        // also means the loop never goes on through the handle list after the hit,
                        // which may have changed it.
                        annot_handle_hit(s, h->x, h->y, 1, 1);
                        break;
                    }
                }
            if (step == "annot-split")
                annot_split_polyline(s);
            else
                annot_remove_points(s);
        } else if (step == "annot-insert-place") {
            int i = 0;
            double x = 0, y = 0, cx = 0, cy = 0;
            words >> i >> x >> y;
            // The converted point is cut to whole numbers by the casts below, toward zero: 12.9
            // becomes 12.
            annot_point_convert(s, x, y, &cx, &cy, 0, 0);
            int place = 0, side = 0;
            const int r = annot_find_vertex_insert_place(s, item_at(i), static_cast<int>(cx),
                                                         static_cast<int>(cy), &place, &side);
            printf("annot-insert-place: %d place %d side %d\n", r, place, side);
            return true;
        } else if (step == "annot-arc-length") {
            int i = 0;
            words >> i;
            vdomainObject *o = item_at(i);
            // An item's feature is read as an arc only when its type is ANNOT_ITEM_ARC. For any
            // other item, or a bad index, null is passed, and length prints as -1 unless the
            // function sets it.
            auto *d = o ? static_cast<AnnotItemData *>(o->data) : nullptr;
            double length = -1;
            const double *r = annot_arc_length(
                s, d && o->type == ANNOT_ITEM_ARC ? static_cast<ArcArc *>(d->feature) : nullptr,
                &length);
            printf("annot-arc-length: %s %.12g\n", r ? "yes" : "null", length);
            return true;
        } else {
            int i = 0, v = 0;
            double x = 0, y = 0, cx = 0, cy = 0;
            words >> i >> v >> x >> y;
            annot_point_convert(s, x, y, &cx, &cy, 0, 0);
            // The flag is cleared so that the printed value comes from this move alone, then put
            // back if the move did not set it. With the flag at 1 and a move that changes nothing,
            // the step prints 0 and leaves 1, so earlier unsaved changes are not forgotten.
            const int modified = s->modified;
            s->modified = 0;
            annot_move_vertex(s, item_at(i), v, static_cast<int>(cx), static_cast<int>(cy));
            printf("annot-move-vertex: modified %d\n", s->modified);
            if (!s->modified)
                s->modified = modified;
            return true;
        }
        // The canvas's lines afterwards: each item's kind and vertex count, selected or not.
        for (int i = 0; i < vdomainGetObjectCount(s->domain); i++) {
            vdomainObject *o = vdomainGetObjectAt(s->domain, i);
            auto *d = static_cast<AnnotItemData *>(o->data);
            // Stays -1 for items without a vertex count here, such as boxes and texts. Arcs take
            // theirs from the coverage feature, lines and polygons from the vector object.
            int count = -1;
            if (o->type == ANNOT_ITEM_ARC && d && d->feature)
                count = static_cast<ArcArc *>(d->feature)->vertex_count;
            else if (d && d->object &&
                     (o->type == VOBJ_POLY || o->type == VOBJ_POLYGON ||
                      o->type == VOBJ_MAP_POLYGON))
                count = d->object->poly.npts;
            printf("line: %d kind %d n %d%s\n", i, o->type, count,
                   vdomainIsSelected(s->domain, s->selection, o) ? " selected" : "");
        }
        return true;
    }
    if (step == "annot-chooser") {
        // Opens annotation with the layer chooser, as the menus do (or chooses its selected row).
        std::string w;
        words >> w;
        if (w == "ok")
            annot_open_dialog_ok(current_dest);
        else
            annot_open(current_dest, -1, -1, 1);
        // Read after the command, so the rows show the dialog as it is now. The array ends with a
        // null pointer and may itself be null.
        const AnnotLayerRow *const *rows = annot_open_dialog_current_rows();
        printf("annot-chooser: %s\n",
               annot_open_dialog() && vwindowIsOpen(annot_open_dialog()) ? "open" : "closed");
        for (const AnnotLayerRow *const *r = rows; r && *r; r++)
            printf("row: %s %s|%s\n", (*r)->number, (*r)->kind, (*r)->file);
        return true;
    }
    if (step == "annot-new") {
        // open [kind] | mode <k> | file <name> | field <tl_x|tl_y|br_x|br_y> [text] | ok | cancel
        std::string w;
        words >> w;
        // Fetched before the subcommand runs; print_new_dialog asks again, so a dialog made by
        // "open" is still reported.
        vdialog *d = annot_new_dialog();
        if (w == "open") {
            int kind = 0;
            // With no number the kind chosen earlier is left alone.
            if (words >> kind)
                annot_new_set_kind(kind);
            annot_new_dialog_open(current_dest ? current_dest->algorithm : nullptr);
        } else if (w == "mode") {
            // The radio item pressed as the user does: selected, and its command issued.
            int k = 0;
            words >> k;
            // The order matches the kind numbers: 0, 1 and 2 index this table and also give the
            // command below.
            const char *names[3] = {"annot_new_mode_ksvec", "annot_new_mode_region",
                                    "annot_new_mode_arc"};
            // A k outside 0 to 2, or a missing item, gives null, and then no button is changed and
            // no command is issued.
            if (auto *t = d && k >= 0 && k <= 2 ? dynamic_cast<vtoggle *>(g_item_recurse_plus(
                                                      d, names[k], __FILE__, __LINE__))
                                                : nullptr) {
                // Setting one toggle's value from here is not relied on to clear the others, so
                // each of the three is set explicitly.
                for (const char *n : names)
                    if (auto *o =
                            dynamic_cast<vtoggle *>(g_item_recurse_plus(d, n, __FILE__, __LINE__)))
                        vtoggleSetValue(o, o == t ? 1 : 0);
                // The commands for the modes follow one another from 6, so mode 2 issues command
                // 8.
                annot_new_command(6 + k);
            }
        } else if (w == "file") {
            std::string name;
            std::getline(words >> std::ws, name);
            // A local copy, because the callbacks take the kind by address.
            int kind = annot_new_chosen_kind();
            int r = 0;
            // A coverage goes through its own callback, and -1 is printed for it whatever came of
            // the name; the file field is filled below only for a result of 1.
            if (kind == 2)
                annot_new_coverage_chosen(nullptr, strdup(name.c_str()), &kind), r = -1;
            else
                r = annot_new_file_chosen(nullptr, name.c_str(), &kind, 0);
            // An accepted name is shown in the file field, as the chooser does.
            if (r == 1 && d)
                if (auto *t = dynamic_cast<vtextitem *>(
                        g_item_recurse_plus(d, "annot_new_file_name", __FILE__, __LINE__)))
                    vtextitemSetText(t, name.c_str());
            printf("annot-new-file: %d\n", r);
        } else if (w == "field") {
            std::string f, value;
            words >> f;
            std::getline(words >> std::ws, value);
            // The item's name is built from the word, so "tl_x" reaches "annot_new_extents_tl_x";
            // an unknown word finds no item and changes nothing. With no text after it the field
            // is emptied.
            if (auto *t = d ? dynamic_cast<vtextitem *>(g_item_recurse_plus(
                                  d, ("annot_new_extents_" + f).c_str(), __FILE__, __LINE__))
                            : nullptr)
                vtextitemSetText(t, value.c_str());
        } else if (w == "ok") {
            annot_new_command(0);
        } else if (w == "cancel") {
            annot_new_command(1);
        }
        print_new_dialog("annot-new");
        return true;
    }
    if (step == "annot-new-datum" || step == "annot-new-proj") {
        // The dialog's chooser button, the chooser answered with the name.
        std::string name;
        std::getline(words >> std::ws, name);
        // The callbacks are called directly with the name, so no chooser window has to be open.
        if (step == "annot-new-datum")
            annot_new_datum_chosen(nullptr, strdup(name.c_str()));
        else
            annot_new_proj_chosen(nullptr, name.c_str());
        print_new_dialog(step.c_str());
        return true;
    }
    if (step == "annot-ticks") {
        // start: a 20 ms timer from now; then: its firings since.
        std::string w;
        words >> w;
        if (w == "start") {
            // The timer is made once and kept, so a second start reuses it and only the count
            // begins again.
            if (!tick_timer) {
                tick_timer = vtimerCreate();
                vtimerSetNotify(tick_timer, &tick);
                // The period is given as seconds and nanoseconds: 0 s and 20,000,000 ns.
                vtimerSetPeriod(tick_timer, 0, 20000000);
            }
            ticks = 0;
            vtimerStart(tick_timer);
        }
        // Firings are counted only while the GUI thread handles events. About 50 are due in a
        // second, so a much lower count shows that the thread was held up.
        printf("annot-ticks: %d\n", ticks);
        return true;
    }
    if (step == "annot-fill") {
        // The n-th object of the list (from 0) gets the fill (1: solid).
        int n = 0, fill = 0;
        words >> n >> fill;
        AnnotDataStruct *s = annot_state_of(current_dest);
        VectorObject *o = s ? s->first : nullptr;
        // Moves on n times: 0 stops at the first object, 2 at the third. Running off the end gives
        // null, reported as "no object".
        while (o && n-- > 0)
            o = o->next;
        // Writes the field and nothing else: the modified flag is not touched and no change is
        // announced from here.
        if (o)
            o->poly.fill = static_cast<decltype(o->poly.fill)>(fill);
        printf("annot-fill: %s\n", o ? "set" : "no object");
        return true;
    }
    if (step == "annot-files-dump") {
        const AnnotDataStruct *s = annot_state_of(current_dest);
        if (!s) {
            printf("annot-files-dump: no annotation\n");
            return true;
        }
        // Counted by walking the list and printed beside the state's own object_count, so that a
        // difference between the two can be seen.
        int n = 0;
        for (const VectorObject *o = s->first; o; o = o->next)
            n++;
        printf("annot-files-dump: kind %d objects %d items %d modified %d file %s layer %s\n",
               s->kind, n, s->object_count, s->modified, s->file_name ? s->file_name : "-",
               s->layer && s->layer->Dataset ? s->layer->Dataset : "-");
        for (const VectorObject *o = s->first; o; o = o->next)
            dump_object(o);
        return true;
    }
    return false;
}
