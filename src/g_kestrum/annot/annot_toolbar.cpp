// The palette's status texts and the load thread's client events (annot_toolbar.h).
#include "annot_toolbar.h"

#include "annot_state.h"
#include "records.h"

#include "ksmguig/notices.h"
#include "rovuzu/vdomain.h"
#include "rovuzu/vevent.h"
#include "rovuzu/vitems.h"
#include "rovuzu/vwindow.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// Null while nobody observes. The observer gets the same prefixed line as the status message; the
// pointer belongs to a local string of annot_status, so it must be copied if kept after the call.
void (*annot_status_observer)(const char *) = nullptr;

// The labels of each palette's entries in entry order; null for an entry without one.
constexpr const char *kModeLabels[] = {"Load File",
                                       "Save File",
                                       "Save As",
                                       nullptr,
                                       "Select/Edit Points Mode",
                                       "Select and Move/Resize Mode",
                                       "Zoom Mode",
                                       nullptr,
                                       nullptr};
constexpr const char *kObjectLabels[] = {"Text Object",   "Rectangle",   "Oval",
                                         "Polygon",       "Poly Line",   "Point",
                                         "Map Rectangle", "Map Polygon", "Polyline Points"};
constexpr const char *kChangeLabels[] = {"Delete Object",   "Delete Point",    "Undo Last Delete",
                                         "Merge Polylines", "Split Polylines", "Clone Object",
                                         "Align Object",    "Object to Front", "Object to Back"};
constexpr const char *kSpecialLabels[] = {
    "Edit Object Extents",         "Display/Edit Object Attributes",
    "Map Composition Information", "Traverse Window",
    "Scattergram Window",          "Help"};
constexpr const char *kCloseLabels[] = {"Close Map Composition"};

// Which editor kinds (bit 0 vector file, bit 1 regions, bit 2 coverage) have the tool.
int tool_kinds(const char *label) {
    // The lookup goes by the label's text, so a label reworded in the tables above must be
    // reworded here too, or it falls through to 7. Masks add up the bits: 3 is vector file and
    // regions, 5 is vector file and coverage.
    static const struct {
        const char *label;
        int kinds;
    } limited[] = {
        {"Text Object", 1},     {"Oval", 1},           {"Map Rectangle", 1}, {"Map Polygon", 1},
        {"Object to Front", 1}, {"Object to Back", 1}, {"Rectangle", 3},     {"Poly Line", 5},
        {"Point", 5},
    };
    for (const auto &l : limited)
        if (std::strcmp(l.label, label) == 0)
            return l.kinds;
    // All three bits: a tool not listed above exists for every kind.
    return 7;
}

// Allocated by annot_post_guard and carried as the event's client data; guard_arrived deletes it,
// or the poster does when no event could be made.
struct GuardEvent {
    AnnotDataStruct *target;
    int on;
};

// Holds its own copy of the rectangle, since the caller's may be gone when the event arrives.
struct InvalEvent {
    AnnotDataStruct *state;
    vrect rect;
};

int guard_arrived(vevent *ev) {
    auto *g = static_cast<GuardEvent *>(veventGetClientData(ev));
    if (!g)
        return 0;
    // The state may have been freed between posting and arrival, so it is looked up as alive
    // before it is dereferenced.
    if (annot_current() && annot_state_alive(g->target))
        g->target->domain_change = g->on ? 1 : 0;
    // Deleted whether or not the flag was applied, as nothing else holds the record by now.
    delete g;
    return 1;
}

int inval_arrived(vevent *ev) {
    auto *e = static_cast<InvalEvent *>(veventGetClientData(ev));
    if (!e)
        return 0;
    if (annot_state_alive(e->state) && e->state->view)
        vdomainviewInvalRect(e->state->view, &e->rect, 4);
    delete e;
    return 1;
}

// True means the data now belongs to the handler; false leaves it with the caller, who must delete
// it.
bool post_annot_event(veventHandler handler, void *data, int priority) {
    vevent *ev = veventCreateClient();
    if (!ev) {
        g_thread_pop_warning(nullptr, "Unable to post annotation client event");
        return false;
    }
    veventSetHandler(ev, handler);
    veventSetClientData(ev, data);
    if (priority)
        veventSetPriority(ev, priority);
    // Handler, data and priority are set before this call, because once posted the event may be
    // handled and its data deleted.
    veventPostAtInterrupt(ev);
    return true;
}

} // namespace

void annot_set_status_observer(void (*observer)(const char *text)) {
    annot_status_observer = observer;
}

void annot_status(const char *text) {
    const std::string line = std::string("Annotation: ") + (text ? text : "");
    status_message(line.c_str());
    if (annot_status_observer)
        annot_status_observer(line.c_str());
}

// Two different empty answers: "" for a position without a tool, which makes the caller clear the
// status, and null for a tool the editor kind lacks, which makes it leave the status as it is.
const char *annot_palette_tool_label(int palette, int cell, int kind) {
    const char *const *labels = nullptr;
    int count = 0;
    switch (palette) {
    case 0:
        labels = kModeLabels, count = static_cast<int>(std::size(kModeLabels));
        break;
    case 1:
        labels = kObjectLabels, count = static_cast<int>(std::size(kObjectLabels));
        break;
    case 2:
        labels = kChangeLabels, count = static_cast<int>(std::size(kChangeLabels));
        break;
    case 3:
        labels = kSpecialLabels, count = static_cast<int>(std::size(kSpecialLabels));
        break;
    case 4:
        labels = kCloseLabels, count = 1;
        break;
    default:
        return "";
    }
    if (cell < 0 || cell >= count || !labels[cell])
        return "";
    // The range check keeps the shift within the three mask bits. For kind 1 the bit is 2:
    // "Rectangle" (3) passes, "Oval" (1) gives null.
    if (kind < 0 || kind > 2 || !(tool_kinds(labels[cell]) & (1 << kind)))
        return nullptr;
    return labels[cell];
}

int annot_palette_cell_at(const vrect &r, int rows, int columns, int x, int y) {
    if (rows <= 0 || columns <= 0 || r.w <= 0 || r.h <= 0)
        return -1;
    // The right and top edges are exclusive, which keeps the row and column computed below inside
    // the grid.
    if (x < r.x || x >= r.x + r.w || y < r.y || y >= r.y + r.h)
        return -1;
    // The row from the top: y grows upward from the rectangle's bottom.
    const int row = rows * (r.y - y) / r.h + (rows - 1);
    // Cells count row by row from the top left. In a 90 by 90 rectangle at (0, 0) with 3 rows and
    // 3 columns, the point (40, 70) gives row -210 / 90 + 2 = 0 and column 120 / 90 = 1, so cell
    // 1.
    return columns * row + columns * (x - r.x) / r.w;
}

void annot_palette_status(vdialog *palette, vevent *event) {
    // Pointer motion over the palette: it names tools only while it shows the current window.
    DestStruct *current = app_current_window();
    if (!palette || !event || !current)
        return;
    AnnotDataStruct *s = annot_current();
    if (!s || s->algorithm != current->algorithm)
        return;
    auto named = [palette](const char *name) {
        return vdialogFindItem(palette, vnameInternGlobal(name));
    };
    // The separators between the tool groups name no tool: over one the status is cleared.
    constexpr int kSeparator = -1;
    // The numbers are those annot_palette_tool_label switches on. The first item whose rectangle
    // holds the pointer decides, and items that are null are passed over.
    const struct {
        vdialogItem *item;
        int palette;
    } items[] = {{s->mode_palette, 0},          {named("annot_separator_1"), kSeparator},
                 {s->object_palette, 1},        {named("annot_separator_2"), kSeparator},
                 {s->change_palette, 2},        {named("annot_separator_3"), kSeparator},
                 {s->special_palette, 3},       {named("annot_separator_4"), kSeparator},
                 {named("annot_main_close"), 4}};
    for (const auto &i : items) {
        if (!i.item)
            continue;
        const vrect r = vdialogItemGetDialogRect(i.item);
        if (event->x < r.x || event->x >= r.x + r.w || event->y < r.y || event->y >= r.y + r.h)
            continue;
        if (i.palette == kSeparator) {
            annot_status("");
            return;
        }
        int rows = 1, columns = 1;
        // The close item is not treated as a palette; it keeps the 1 by 1 grid, so its cell is 0.
        if (i.palette < 4) {
            auto *p = static_cast<vpalette *>(i.item);
            const vrect e = vpaletteGetEntryRect(p, 0);
            if (e.w > 0 && e.h > 0) {
                // Half an entry is added to round to the nearest count: a width of 98 with entries
                // of 33 gives 114 / 33 = 3, where plain division would give 2.
                columns = (r.w + e.w / 2) / e.w;
                rows = (r.h + e.h / 2) / e.h;
            }
        }
        const int cell = annot_palette_cell_at(r, rows, columns, event->x, event->y);
        const char *label = annot_palette_tool_label(i.palette, cell, s->kind);
        if (label)
            annot_status(label);
        return;
    }
}

int annot_post_guard(AnnotDataStruct *target, int on) {
    auto *g = new GuardEvent{target, on};
    if (!post_annot_event(&guard_arrived, g, 63))
        delete g;
    return 1;
}

int annot_post_inval_rect(AnnotDataStruct *state, const vrect *rect) {
    // Without a rectangle there is nothing to redraw, and no event is posted.
    if (!rect)
        return 1;
    auto *e = new InvalEvent{state, *rect};
    if (!post_annot_event(&inval_arrived, e, 0))
        delete e;
    return 1;
}
