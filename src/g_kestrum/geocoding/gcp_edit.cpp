// Editing control points: every change to a point goes through these operations, which keep the
// points, their rows and the list texts consistent, turn incomplete points off and completed
// ones on, keep automatic names numbered and record what Undo restores.
#include "gcp_edit.h"

#include "kestrum/coords/coord_strings.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

// The state all operations below work on. It stays null until gcp_cb() has run, and the operations
// that read it return without effect while it is null.
GcpEditInfo *gcp_edit_info = nullptr;
// Starts with all hooks null, so points can be edited without any window; each call in this file
// tests its hook first.
GcpEditHooks gcp_edit_hooks{};

GcpCells::GcpCells() {
    // Byte 0 of the buffer is a lone terminator, the empty text shared by all slots that have no
    // text of their own.
    text_.append("", 1);
}

// Sets the number of rows, header row 0 included. Shrinking drops the slots of the lost rows;
// growing leaves the slots to be added by set() when a text is stored.
void GcpCells::set_rows(int n) {
    rows_ = n < 0 ? 0 : n;
    const size_t count = static_cast<size_t>(rows_) * static_cast<size_t>(columns);
    if (count < slots_.size()) {
        // The room of the lost texts must be counted before the resize, which discards the slots
        // that know it. Slots without room use the shared byte 0 and free nothing.
        for (size_t i = count; i < slots_.size(); ++i)
            if (slots_[i].room > 0)
                unused_ += slots_[i].room + 1;
        slots_.resize(count);
    }
    derived_.resize(static_cast<size_t>(rows_));
    // Compacting waits until more than 64 KB and more than half of the buffer are unused. With
    // 200000 bytes of text, 90000 unused are left alone and 110000 are reclaimed.
    if (unused_ > 65536 && unused_ > text_.size() / 2)
        compact(0);
}

// The context is kept as a plain pointer and must outlive the list's use of it.
void GcpCells::set_text_function(TextFunction function, const void *context) {
    text_function_ = function;
    context_ = context;
}

// Marks cells whose text is made on request instead of stored. There is one bit per column in a
// 16-bit mask, hence the limit of 16; columns 0 to 8 set 0x1FF. A later set() on a cell clears its
// bit.
void GcpCells::derive(int row, int first_column, int last_column) {
    if (row < 0)
        return;
    if (row >= rows())
        set_rows(row + 1);
    for (int c = first_column < 0 ? 0 : first_column; c <= last_column && c < columns && c < 16;
         ++c)
        derived_[static_cast<size_t>(row)] |= static_cast<uint16_t>(1u << c);
}

// Copies the texts in use into a new buffer, each with just its room.
void GcpCells::compact(size_t extra) {
    kestrum::LargeArray<char> kept;
    kept.reserve(text_.size() - unused_ + extra);
    // The shared empty text has to be at offset 0 again before anything else is copied.
    kept.append("", 1);
    for (size_t i = 0; i < slots_.size(); ++i) {
        Slot &slot = slots_[i];
        // Slots without room keep their offset and go on pointing at the shared empty text.
        if (slot.room == 0)
            continue;
        const size_t at = kept.size();
        kept.append(text_.data() + slot.at, slot.room + 1);
        slot.at = static_cast<uint32_t>(at);
    }
    text_.swap(kept);
    unused_ = 0;
}

// Stores a text, adding rows if needed. A text pointer obtained from get() earlier may be invalid
// afterwards, as the buffer can be replaced or the bytes rewritten.
void GcpCells::set(int row, int column, const char *text) {
    if (row < 0 || column < 0 || column >= columns)
        return;
    if (row >= rows())
        set_rows(row + 1);
    // The stored text takes over from the text function for this cell.
    if (column < 16)
        derived_[static_cast<size_t>(row)] &= static_cast<uint16_t>(~(1u << column));
    const size_t index =
        static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column);
    if (index >= slots_.size())
        slots_.resize((static_cast<size_t>(row) + 1) * static_cast<size_t>(columns));
    Slot &slot = slots_[index];
    const char *from = text ? text : "";
    std::string own;
    if (from >= text_.data() && from < text_.data() + text_.size()) {
        own = from; // a text of this list, which a new buffer would take away
        from = own.c_str();
    }
    const size_t length = std::strlen(from);
    // "On" written over "Off" fits the room of 3, which is kept, so a later "Off" fits again
    // without growing the buffer.
    if (length <= slot.room) {
        // The old text is as long at least: rewritten in place, the rest of its room unused.
        std::memcpy(text_.data() + slot.at, from, length + 1);
        return;
    }
    if (length >= UINT32_MAX)
        return; // no cell text of 4 GB is ever shown
    // A longer text leaves its old place. The slot is emptied before compact() can run, so the
    // outdated text is not carried over.
    if (slot.room > 0) {
        unused_ += slot.room + 1;
        slot = Slot{};
    }
    if (unused_ > 65536 && unused_ > text_.size() / 2)
        compact(length + 1);
    // Offsets are 32 bits wide. When the buffer would outgrow them, compacting is tried whatever
    // the threshold says; if that does not help, the cell stays empty.
    if (text_.size() + length + 1 > UINT32_MAX) {
        compact(length + 1);
        if (text_.size() + length + 1 > UINT32_MAX)
            return;
    }
    slot.at = static_cast<uint32_t>(text_.size());
    slot.room = static_cast<uint32_t>(length);
    text_.append(from, length + 1);
}

// Positions outside the list give an empty text, not null. A made text lasts until the next one is
// made, as they share one buffer; a stored one lasts until the list is changed.
const char *GcpCells::get(int row, int column) const {
    if (row < 0 || row >= rows() || column < 0 || column >= columns)
        return "";
    if (column < 16 && (derived_[static_cast<size_t>(row)] >> column & 1u) && text_function_) {
        made_.clear();
        return text_function_(context_, row, column, made_);
    }
    const size_t index =
        static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column);
    // Rows added by set_rows() may have no slots yet; they read as the empty text at offset 0.
    return text_.data() + (index < slots_.size() ? slots_[index].at : 0);
}

namespace {
const char *point_cell_text(const void *context, int row, int column, std::string &text);
} // namespace

// Made on first use. The point cells are mostly derived, and the state passes itself as the
// context from which their texts are made.
GcpCells *gcp_list_cells(GcpEditInfo *gcp) {
    if (!gcp->gcp_cells) {
        gcp->gcp_cells = new GcpCells;
        gcp->gcp_cells->columns = 10;
        gcp->gcp_cells->set_text_function(point_cell_text, gcp);
    }
    return gcp->gcp_cells;
}

GcpCells *fp_list_cells(GcpEditInfo *gcp) {
    if (!gcp->fp_cells) {
        gcp->fp_cells = new GcpCells;
        // No text function is set here: fiducial texts are stored ones, written again by
        // fill_fiducial_row().
        gcp->fp_cells->columns = 7;
    }
    return gcp->fp_cells;
}

// Frees the lists, the rows and the corrected header and clears their pointers. The points, the
// fiducials and the state itself are left alone.
void gcp_edit_release(GcpEditInfo *gcp) {
    delete gcp->gcp_cells;
    gcp->gcp_cells = nullptr;
    delete gcp->fp_cells;
    gcp->fp_cells = nullptr;
    large_block_free(gcp->rows);
    gcp->rows = nullptr;
    gcp->n_rows = 0;
    if (gcp->corrected_hdr) {
        ef_dshdr(gcp->corrected_hdr);
        gcp->corrected_hdr = nullptr;
    }
}

namespace {

void *zalloc(size_t count, size_t size) {
    void *block = malloc_array_or_die(count, size);
    std::memset(block, 0, count * size);
    return block;
}

// The height does not count: a new point starts with height 0, so it has no missing value to test
// for.
bool complete(const ControlPoint &p) {
    return p.CellX != GCP_NO_CELL && p.CellY != GCP_NO_CELL && p.ToX != GCP_NO_COORD &&
           p.ToY != GCP_NO_COORD;
}

// Turns an index from 0 into a name from 1: index 0 gives "1". Sixteen characters hold any int
// with its sign.
void auto_name(int index, char (&text)[16]) {
    std::snprintf(text, sizeof text, "%d", index + 1);
}

// An automatic name is exactly the one-based position it was given for; any other name, even
// one that begins with that number, is the user's.
bool is_auto_name(const char *name, int position) {
    char text[16];
    auto_name(position - 1, text);
    return name && std::strcmp(name, text) == 0;
}

void set_name(ControlPoint &p, const char *name) {
    // Copied before the old name is freed, so name may be the point's present string.
    char *copy = strsave(name);
    safe_free(p.Point);
    p.Point = copy;
}

void write_cell(GcpEditInfo *gcp, int index, int column, const char *text) {
    if (!gcp->rows || index < 0 || index >= gcp->n_rows)
        return;
    const int row = gcp->rows[index].row;
    // Row 0 holds no point and -1 marks one not yet placed in the list, so neither is written.
    if (row >= 1)
        gcp_list_cells(gcp)->set(row, column, text);
}

const char *on_text(const ControlPoint &p) {
    return p.On ? "On" : "Off";
}
// The column tells whether the point can be edited, so locked reads "No".
const char *lock_text(const ControlPoint &p) {
    return p.Locked ? "No" : "Edit";
}
const char *undo_text(int undo) {
    return undo == 1 ? "Undo" : undo == 2 ? "Redo" : "";
}

void notify_cells() {
    if (gcp_edit_hooks.cells_changed)
        gcp_edit_hooks.cells_changed();
}

void cell_edit_end() {
    if (gcp_edit_hooks.cell_edit_end)
        gcp_edit_hooks.cell_edit_end();
}

void redraw_all() {
    if (gcp_edit_hooks.redraw_all_points)
        gcp_edit_hooks.redraw_all_points();
}

void wizard_modified() {
    if (gcp_edit_hooks.wizard_modified)
        gcp_edit_hooks.wizard_modified();
}

// The saved values are those the point has now. The row is -1 until the list places the point,
// which keeps write_cell() from writing for it.
void reset_row(GcpRowInfo &r, const ControlPoint &p) {
    r = GcpRowInfo{};
    r.saved_cell_x = p.CellX;
    r.saved_cell_y = p.CellY;
    r.saved_to_x = p.ToX;
    r.saved_to_y = p.ToY;
    r.saved_to_z = p.ToZ;
    r.row = -1;
    r.point_at_row = -1;
}

} // namespace

namespace {

// The text of a cell of the GCP list: of the point the row shows, as the list shows it.
const char *point_cell_text(const void *context, int row, int column, std::string &text) {
    const auto *gcp = static_cast<const GcpEditInfo *>(context);
    if (!gcp->warp || !gcp->rows || row < 1 || row > gcp->n_rows)
        return "";
    // rows serves two mappings: rows[r - 1].point_at_row is the point shown in list row r, and
    // rows[i].row is the list row of point i. If sorting puts point 4 first, rows[0].point_at_row
    // is 4 and rows[4].row is 1.
    const int index = gcp->rows[row - 1].point_at_row;
    if (index < 0 || index >= gcp->warp->NrControlPoints || index >= gcp->n_rows)
        return "";
    const ControlPoint &p = gcp->warp->ControlPoints[index];
    char number_text[64];
    // The number is copied into text because number_text ends with this call, while the returned
    // pointer must outlast it.
    auto number = [&](double value, bool missing) -> const char * {
        if (missing)
            return "";
        gcp_fixed2_text(value, number_text);
        text = number_text;
        return text.c_str();
    };
    const CoordSpace &space = gcp->warp->CoordinateSpace;
    switch (column) {
    case 0:
        if (p.Point && *p.Point) {
            text = p.Point;
        } else {
            char name[16];
            auto_name(index, name);
            text = name;
        }
        return text.c_str();
    case 1:
        return on_text(p);
    case 2:
        return lock_text(p);
    case 3:
        return undo_text(gcp->rows[index].undo);
    case 4:
        return number(p.CellX, p.CellX == GCP_NO_CELL);
    case 5:
        return number(p.CellY, p.CellY == GCP_NO_CELL);
    case 6:
    case 7: {
        const double value = column == 6 ? p.ToX : p.ToY;
        const bool missing = value == GCP_NO_COORD;
        if (space.coordinate_type == CoordSys_EN) {
            // As KSS_coords_to_en_strings writes a point of an EN space, without its
            // allocations.
            if (missing)
                return "";
            const char letter = column == 6 ? 'E' : 'N';
            // Written as a negated comparison so that NaN, like very large values, takes the path
            // with the wide buffer.
            if (!(std::fabs(value) < 1e13)) {
                char wide[400]; // "%.2f" of the largest double and the letter
                std::snprintf(wide, sizeof wide, "%.2f%c", value, letter);
                text = wide;
                return text.c_str();
            }
            // Zero has its own form, so the cell reads "0.0E" or "0.0N"; this holds for negative
            // zero too.
            if (value == 0) {
                text = "0.0";
            } else {
                gcp_fixed2_text(value, number_text);
                text = number_text;
            }
            text += letter;
            return text.c_str();
        }
        if (space.coordinate_type == CoordSys_LL) {
            // Latitude (from Y) in column 6, longitude (from X) in column 7.
            const bool none = column == 6 ? p.ToY == GCP_NO_COORD : p.ToX == GCP_NO_COORD;
            const Dscoord c{p.ToX, p.ToY, p.ToZ};
            char *first = nullptr;
            char *second = nullptr;
            KSS_coords_to_ll_strings(&first, &second, &c, nullptr, &space);
            const char *shown = column == 6 ? first : second;
            text = none || !shown ? "" : shown;
            // Both strings are allocated by the conversion, even though a single one is shown, and
            // are freed once text holds its copy.
            safe_free(first);
            safe_free(second);
            return text.c_str();
        }
        return number(value, missing);
    }
    case 8:
        return number(p.ToZ, false);
    case 9:
        gcp_rms_text(gcp->rows[index].rms, number_text);
        text = number_text;
        return text.c_str();
    default:
        return "";
    }
}

} // namespace

// Turns an incomplete point off and hands columns 0 to 8 back to the text function, replacing any
// texts write_cell() had stored. Column 9, the residual, is not marked here.
void gcp_update_row(int index) {
    GcpEditInfo *gcp = gcp_edit_info;
    if (!gcp || !gcp->warp || index < 0 || index >= gcp->warp->NrControlPoints)
        return;
    ControlPoint &p = gcp->warp->ControlPoints[index];
    if (!complete(p))
        p.On = 0;
    // The row's texts up to the height are the point's own, made when they are asked for.
    if (gcp->rows && index < gcp->n_rows && gcp->rows[index].row >= 1)
        gcp_list_cells(gcp)->derive(gcp->rows[index].row, 0, 8);
}

// Compares every value with the present one and writes just what differs. Then it settles undo and
// the on state, recalculates if needed, and redraws. The caller passes all values, including those
// to be kept; a locked point is not refused here, so callers test that themselves.
void gcp_set_point(int index, const char *name, bool on, bool locked, int undo, double cell_x,
                   double cell_y, double to_x, double to_y, double to_z) {
    GcpEditInfo *gcp = gcp_edit_info;
    if (!gcp || !gcp->warp || index < 0 || index >= gcp->warp->NrControlPoints ||
        index >= gcp->n_rows)
        return;
    ControlPoint &p = gcp->warp->ControlPoints[index];
    GcpRowInfo &r = gcp->rows[index];
    bool recalc = false;
    const bool was_on = p.On, was_locked = p.Locked;
    bool renamed = false;

    // Name: none or empty is the automatic name.
    char automatic[16];
    auto_name(index, automatic);
    const char *wanted = name && *name ? name : nullptr;
    // Without a wanted name, a point whose name is null is left so, as the list shows the
    // automatic name for it anyway.
    if (wanted ? (!p.Point || std::strcmp(p.Point, wanted) != 0)
               : (p.Point && std::strcmp(p.Point, automatic) != 0)) {
        set_name(p, wanted ? wanted : automatic);
        write_cell(gcp, index, 0, p.Point);
        gcp->modified = true;
        renamed = true;
    }
    if (static_cast<bool>(p.On) != on) {
        p.On = on;
        gcp->modified = true;
        write_cell(gcp, index, 1, on_text(p));
        recalc = true;
    }
    if (static_cast<bool>(p.Locked) != locked) {
        p.Locked = locked;
        gcp->modified = true;
        write_cell(gcp, index, 2, lock_text(p));
    }

    bool changed = false;
    // Saves the whole position once, before the first change. If the cell goes from 10 to 12 and
    // ToX from 500 to 510, the first save stores 10 and 500; a second one would store 12 and lose
    // the old cell.
    auto save = [&] {
        if (changed)
            return;
        changed = true;
        r.saved_cell_x = p.CellX;
        r.saved_cell_y = p.CellY;
        r.saved_to_x = p.ToX;
        r.saved_to_y = p.ToY;
        r.saved_to_z = p.ToZ;
    };
    // Set only when a half that was wholly missing arrives in this call. It lets a completed point
    // be turned on, while moving a point the user has turned off does not turn it on again.
    bool gained = false;
    if (p.CellX != cell_x || p.CellY != cell_y) {
        if (p.CellX == GCP_NO_CELL && p.CellY == GCP_NO_CELL && cell_x != GCP_NO_CELL &&
            cell_y != GCP_NO_CELL)
            gained = true;
        save();
        p.CellX = cell_x;
        p.CellY = cell_y;
    }
    if (p.ToX != to_x || p.ToY != to_y) {
        if (p.ToX == GCP_NO_COORD && p.ToY == GCP_NO_COORD && to_x != GCP_NO_COORD &&
            to_y != GCP_NO_COORD)
            gained = true;
        save();
        p.ToX = to_x;
        p.ToY = to_y;
    }
    if (p.ToZ != to_z) {
        save();
        p.ToZ = to_z;
    }
    if (changed) {
        gcp->modified = true;
        recalc = true;
        // A plain edit passes the row's own state and gets 1, "Undo". A caller that passes a
        // different state keeps it: a row at 1 called with 2 becomes "Redo", and the saved values
        // are those just replaced.
        if (r.undo == 0 || r.undo == undo)
            undo = 1;
    }
    if (undo != r.undo) {
        r.undo = undo;
        gcp->modified = true;
        write_cell(gcp, index, 3, undo_text(undo));
        recalc = true;
    }
    // Overrides the caller: a point asked to be on but lacking a cell or a coordinate is turned
    // off again.
    if (p.On && !complete(p)) {
        p.On = 0;
        gcp->modified = true;
        write_cell(gcp, index, 1, "Off");
    }
    if (gained && complete(p) && !p.On) {
        p.On = 1;
        gcp->modified = true;
        write_cell(gcp, index, 1, "On");
    }

    // The points are the input header's: a change of any of them is a change the wizard saves
    // or asks about when it closes.
    if (changed || renamed || static_cast<bool>(p.On) != was_on ||
        static_cast<bool>(p.Locked) != was_locked)
        wizard_modified();

    // Counted after the on state is final. The result decides whether all points or just this one
    // are redrawn.
    const bool redraw_every = gcp_count_on();
    // A new name or lock alone does not alter the fit and causes no recalculation.
    if (recalc)
        gcp_calculate();
    // Done after the calculation, because sorting may have moved the point to another list row.
    if (changed)
        gcp_update_row(index);
    notify_cells();
    if (redraw_every)
        redraw_all();
    else if (gcp_edit_hooks.redraw_point)
        gcp_edit_hooks.redraw_point(index);
}

// Takes the points over, names included, and leaves the argument without any, so its owner must
// not use or free them afterwards.
void gcp_take_points(WarpControl &points) {
    GcpEditInfo *gcp = gcp_edit_info;
    if (!gcp || !gcp->warp)
        return;
    WarpControl &warp = *gcp->warp;
    int n = warp.ControlPoints ? warp.NrControlPoints : 0;
    const int m = points.ControlPoints ? points.NrControlPoints : 0;
    // The one empty point a list without points shows is no point of the person's: loaded
    // points take its place instead of following it as an empty row.
    if (m > 0 && n == 1) {
        const ControlPoint &only = warp.ControlPoints[0];
        if (!only.On && only.CellX == GCP_NO_CELL && only.CellY == GCP_NO_CELL &&
            only.ToX == GCP_NO_COORD && only.ToY == GCP_NO_COORD && is_auto_name(only.Point, 1)) {
            safe_free(warp.ControlPoints[0].Point);
            safe_free(warp.ControlPoints);
            warp.ControlPoints = nullptr;
            warp.NrControlPoints = 0;
            n = 0;
        }
    }
    if (m > 0 && n == 0) {
        // The points' own array becomes the list's (the list's empty one goes below): a large
        // file's points are not copied.
        std::swap(warp.ControlPoints, points.ControlPoints);
        warp.NrControlPoints = m;
    } else if (m > 0) {
        warp.ControlPoints = static_cast<ControlPoint *>(
            realloc_or_die(warp.ControlPoints, sizeof(ControlPoint) * static_cast<size_t>(n + m)));
        // The structures are copied with their name pointers, which now belong to the list; 3
        // points and 2 loaded ones give 5. That is why the source array alone is freed below and
        // not the names.
        std::memcpy(&warp.ControlPoints[n], points.ControlPoints,
                    sizeof(ControlPoint) * static_cast<size_t>(m));
        warp.NrControlPoints = n + m;
    }
    safe_free(points.ControlPoints);
    points.ControlPoints = nullptr;
    points.NrControlPoints = 0;
    gcp->modified = true;
    // The rows have not followed the new points up to here, so the list must be refreshed before
    // anything relies on them.
    gcp_list_refresh();
}

// Adds an empty point behind the index after and makes it current. A value of -1 puts it in front;
// others are clamped, so with 5 points 9 gives index 5.
void gcp_insert_point(int after) {
    GcpEditInfo *gcp = gcp_edit_info;
    if (!gcp || !gcp->warp)
        return;
    WarpControl &warp = *gcp->warp;
    cell_edit_end();
    gcp->modified = true;
    const int n = warp.NrControlPoints;
    int at = 0;
    if (n == 0) {
        safe_free(warp.ControlPoints);
        warp.ControlPoints = static_cast<ControlPoint *>(zalloc(1, sizeof(ControlPoint)));
        warp.NrControlPoints = 1;
        large_block_free(gcp->rows);
        gcp->rows = static_cast<GcpRowInfo *>(large_block_array(1, sizeof(GcpRowInfo)));
        gcp->rows[0] = GcpRowInfo{};
        gcp->n_rows = 1;
    } else {
        at = after + 1;
        if (at > n)
            at = n;
        if (at < 0)
            at = 0;
        warp.ControlPoints = static_cast<ControlPoint *>(
            realloc_or_die(warp.ControlPoints, sizeof(ControlPoint) * static_cast<size_t>(n + 1)));
        std::memmove(&warp.ControlPoints[at + 1], &warp.ControlPoints[at],
                     sizeof(ControlPoint) * static_cast<size_t>(n - at));
        // The memmove leaves a second copy of the moved point here. Clearing it keeps set_name()
        // below from freeing a name that its neighbour still uses.
        warp.ControlPoints[at] = ControlPoint{};
        warp.NrControlPoints = n + 1;
        // The rows array follows the points; a short one (a list not yet rebuilt) is filled.
        GcpRowInfo *rows = static_cast<GcpRowInfo *>(
            large_block_array(static_cast<size_t>(n + 1), sizeof(GcpRowInfo)));
        rows[at] = GcpRowInfo{};
        for (int i = 0; i < n; ++i) {
            // Rows from at onwards move up one: with at 2 and 4 points, old rows 0 and 1 stay and
            // 2 and 3 become 3 and 4.
            GcpRowInfo &dst = rows[i < at ? i : i + 1];
            if (gcp->rows && i < gcp->n_rows)
                dst = gcp->rows[i];
            else
                reset_row(dst, warp.ControlPoints[i < at ? i : i + 1]);
        }
        large_block_free(gcp->rows);
        gcp->rows = rows;
        gcp->n_rows = n + 1;
    }
    ControlPoint &p = warp.ControlPoints[at];
    char name[16];
    auto_name(at, name);
    set_name(p, name);
    p.On = 0;
    p.Locked = 0;
    p.CellX = GCP_NO_CELL;
    p.CellY = GCP_NO_CELL;
    p.ToX = GCP_NO_COORD;
    p.ToY = GCP_NO_COORD;
    p.ToZ = 0.0;
    reset_row(gcp->rows[at], p);
    for (int i = at + 1; i < warp.NrControlPoints; ++i) {
        ControlPoint &moved = warp.ControlPoints[i];
        // A point now at index i was at i - 1, where its automatic name was i. Inserting at index
        // 1 moves the old "2" to index 2 and renames it "3"; a name the user gave stays.
        if (is_auto_name(moved.Point, i)) {
            auto_name(i, name);
            set_name(moved, name);
        }
    }
    // One row more than there are points, as row 0 holds none.
    gcp_list_cells(gcp)->set_rows(warp.NrControlPoints + 1);
    gcp_count_on();
    gcp_calculate();
    // The new row is the selected one, so the commands that follow (Delete) act on its point.
    gcp->cur_gcp = at;
    gcp->edit_gcp = at;
    gcp->cur_col = 0;
    if (gcp_edit_hooks.select_cell)
        gcp_edit_hooks.select_cell(gcp->rows[at].row, 0);
    cell_edit_end();
    notify_cells();
    redraw_all();
    wizard_modified();
}

// Removes a point and selects whichever one then stands at the same place in the list, so repeated
// deletes work downwards.
void gcp_delete_point(int index) {
    GcpEditInfo *gcp = gcp_edit_info;
    if (!gcp || !gcp->warp || index < 0 || index >= gcp->warp->NrControlPoints)
        return;
    WarpControl &warp = *gcp->warp;
    cell_edit_end();
    const int n = warp.NrControlPoints;
    // The list row is noted before the rows shift, since it differs from the index when the list
    // is sorted.
    int shown_at = gcp->rows && index < gcp->n_rows ? gcp->rows[index].row : index + 1;
    GcpCells *cells = gcp_list_cells(gcp);
    for (int c = 0; c <= 8; ++c)
        cells->set(n, c, "");
    gcp->modified = true;

    // The name must be freed before the memmove overwrites the sole pointer to it.
    safe_free(warp.ControlPoints[index].Point);
    std::memmove(&warp.ControlPoints[index], &warp.ControlPoints[index + 1],
                 sizeof(ControlPoint) * static_cast<size_t>(n - index - 1));
    if (gcp->rows && index < gcp->n_rows) {
        std::memmove(&gcp->rows[index], &gcp->rows[index + 1],
                     sizeof(GcpRowInfo) * static_cast<size_t>(gcp->n_rows - index - 1));
        --gcp->n_rows;
    }
    warp.NrControlPoints = n - 1;
    if (warp.NrControlPoints == 0) {
        safe_free(warp.ControlPoints);
        warp.ControlPoints = nullptr;
        large_block_free(gcp->rows);
        gcp->rows = nullptr;
        gcp->n_rows = 0;
    }
    for (int i = index; i < warp.NrControlPoints; ++i) {
        ControlPoint &moved = warp.ControlPoints[i];
        // A point now at index i came from i + 1, where its automatic name was i + 2. Deleting
        // index 1 moves the old "3" there and renames it "2".
        if (is_auto_name(moved.Point, i + 2)) {
            char name[16];
            auto_name(i, name);
            set_name(moved, name);
        }
    }
    // The list keeps at least one point: deleting the last one puts an empty point in its place,
    // which gcp_take_points() recognises and replaces.
    if (warp.NrControlPoints == 0)
        gcp_insert_point(0);
    gcp_count_on();
    gcp_calculate();
    cells->set_rows(warp.NrControlPoints + 1);

    const int count = warp.NrControlPoints;
    if (shown_at > count)
        shown_at = count;
    int current = 0;
    // Looked up after the recalculation, when the rows describe the list without the deleted
    // point.
    if (shown_at >= 1 && shown_at - 1 < gcp->n_rows)
        current = gcp->rows[shown_at - 1].point_at_row;
    if (current < 0 || current >= count)
        current = 0;
    gcp->cur_gcp = current;
    gcp->edit_gcp = current;
    cell_edit_end();
    if (gcp_edit_hooks.select_cell)
        gcp_edit_hooks.select_cell(shown_at, gcp->cur_col);
    notify_cells();
    redraw_all();
    wizard_modified();
}

// Asks nothing; the question belongs to command 3. With no points it merely ends the cell edit.
void gcp_delete_all_points() {
    GcpEditInfo *gcp = gcp_edit_info;
    if (!gcp || !gcp->warp)
        return;
    WarpControl &warp = *gcp->warp;
    cell_edit_end();
    if (warp.NrControlPoints > 0) {
        kestrum::records::free_control_points(&warp);
        large_block_free(gcp->rows);
        gcp->rows = nullptr;
        gcp->n_rows = 0;
        gcp->cur_gcp = 0;
        gcp->modified = true;
        gcp_list_refresh();
    }
}

// Slots 0 to 3 are the corners and 4 to 7 the middles of the sides; the row functions below rely
// on this split.
const char *gcp_fiducial_name(int slot) {
    static const char *const names[GCP_FIDUCIAL_SLOTS] = {
        "Top Left",    "Top Right",    "Bottom Left", "Bottom Right",
        "Middle Left", "Middle Right", "Middle Top",  "Middle Bottom"};
    return slot >= 0 && slot < GCP_FIDUCIAL_SLOTS ? names[slot] : "";
}

int fp_row_of_slot(const GcpEditInfo *gcp, int slot) {
    const int rows = gcp->fp_cells ? gcp->fp_cells->rows() : 0;
    // Fewer than 9 rows means that just one group of four is listed, so the middles move up: slot
    // 4 is in row 1, whereas in the full list it is in row 5.
    if (rows < 9 && slot >= 4)
        return slot - 3;
    return slot + 1;
}

int fp_slot_of_row(const GcpEditInfo *gcp, int row) {
    if (!gcp->fiducials || row < 1 || row > GCP_FIDUCIAL_SLOTS)
        return -1;
    // The presence of slot 0 tells whether the corners are listed. Without them row 1 is slot 4
    // and row 4 is slot 7; row 5 would be slot 8, which gives -1.
    const int slot = gcp->fiducials->points[0] ? row - 1 : row + 3;
    return slot < GCP_FIDUCIAL_SLOTS ? slot : -1;
}

namespace {

// A fiducial's row of the list after its name: on, editable, the undo text, cell x and y and
// the residual (an unset number shows empty).
void fill_fiducial_row(GcpCells *cells, int row, const FiducialPoint &f, const char *undo,
                       double residual) {
    cells->set(row, 1, f.IsOn ? "On" : "Off");
    cells->set(row, 2, f.IsLocked ? "No" : "Edit");
    cells->set(row, 3, undo);
    auto number = [&](int column, double value) {
        char text[64] = "";
        if (value != KSS_UNSET_DOUBLE)
            std::snprintf(text, sizeof text, "%.2f", value);
        cells->set(row, column, text);
    };
    number(4, f.CellX);
    number(5, f.CellY);
    number(6, residual);
}

} // namespace

// Rewrites one fiducial's row after turning it off if its cell is missing. The list must already
// have its rows, because their number decides which row belongs to the slot.
void fp_row_show(int slot) {
    GcpEditInfo *gcp = gcp_edit_info;
    if (!gcp || !gcp->fiducials || slot < 0 || slot >= GCP_FIDUCIAL_SLOTS)
        return;
    FiducialPoint *f = gcp->fiducials->points[slot];
    if (!f)
        return;
    if (f->CellX == KSS_UNSET_DOUBLE || f->CellY == KSS_UNSET_DOUBLE)
        f->IsOn = 0;
    fill_fiducial_row(fp_list_cells(gcp), fp_row_of_slot(gcp, slot), *f,
                      undo_text(gcp->fp_rows[slot].undo), gcp->fp_rows[slot].residual);
}

void gcp_fill_fiducial_list() {
    GcpEditInfo *gcp = gcp_edit_info;
    if (!gcp)
        return;
    GcpCells *cells = fp_list_cells(gcp);
    int count = 0;
    if (gcp->fiducials)
        for (const FiducialPoint *f : gcp->fiducials->points)
            if (f)
                ++count;
    // The rows are set before any text is written, which also drops the rows of fiducials that are
    // gone.
    cells->set_rows(1 + count);
    if (!gcp->fiducials)
        return;
    int row = 1;
    for (int slot = 0; slot < GCP_FIDUCIAL_SLOTS; ++slot) {
        const FiducialPoint *f = gcp->fiducials->points[slot];
        if (!f)
            continue;
        cells->set(row, 0, gcp_fiducial_name(slot));
        // The undo text is left empty when the list is filled, whatever the slot's undo state;
        // fp_row_show() writes the real one.
        fill_fiducial_row(cells, row, *f, "", gcp->fp_rows[slot].residual);
        // Rows are handed out without gaps. This agrees with fp_row_of_slot() as long as corners
        // and middles are each present as a whole group of four or not at all.
        ++row;
    }
    if (gcp_edit_hooks.fp_cells_changed)
        gcp_edit_hooks.fp_cells_changed();
}
