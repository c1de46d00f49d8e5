#pragma once
// The GCP editor without its windows: the cell texts of the GCP and fiducial lists, the point
// operations that keep points, rows and texts consistent, and the calculations. The list views,
// image windows and notices are reached only through the hooks below, so all of it runs (and is
// tested and fuzzed) with no window open.
#include "geocode.h"
#include "kestrum/platform/large_block.h"

#include <cstdint>
#include <string>
#include <vector>

// The cell texts of one list; row 0 is the heading row. Writing a cell past the last row adds
// rows. A cell either keeps the text last written to it, in one buffer (rewritten in place while
// its new text fits), or is derived: its text is made by the list's text function when it is
// asked for, from what the cell shows, so that a list of 200,000 points (two million cells) is
// not formatted and copied whole when only the rows in view are read. A text from get() lasts
// until the next set() or get().
struct GcpCells {
    // The text of a derived cell; it may return a text of its own or one it writes in `text`.
    using TextFunction = const char *(*)(const void *context, int row, int column,
                                         std::string &text);

    int columns = 10; // at most 16

    GcpCells();
    GcpCells(const GcpCells &) = delete;
    GcpCells &operator=(const GcpCells &) = delete;

    int rows() const { return rows_; }
    void set_rows(int n);
    void set(int row, int column, const char *text);
    const char *get(int row, int column) const;
    // The function that makes the texts of derived cells.
    void set_text_function(TextFunction function, const void *context);
    // The cells from first to last column of an existing row become derived.
    void derive(int row, int first_column, int last_column);

  private:
    // Where a cell's text begins in text_ and how many characters fit there before its NUL. An
    // empty cell that never held a text is at 0, where text_ holds one NUL.
    struct Slot {
        uint32_t at = 0;
        uint32_t room = 0;
    };
    void compact(size_t extra);

    // Row-major, up to the last row a text was kept for: the rows after it have no slots, so
    // that a large list of derived rows has none to clear.
    int rows_ = 0;
    kestrum::LargeArray<Slot> slots_;
    kestrum::LargeArray<char> text_;        // begins with a NUL
    kestrum::LargeArray<uint16_t> derived_; // per row, a bit for each derived column
    size_t unused_ = 0;                     // the characters of text_ no cell uses any more
    TextFunction text_function_ = nullptr;
    const void *context_ = nullptr;
    mutable std::string made_; // the last derived text made
};

// What the editor asks of its lists, windows and the wizard. Each may be null.
struct GcpEditHooks {
    void (*cell_edit_end)();   // commit any in-place edit of the GCP list
    void (*cell_edit_start)(); // begin editing the current GCP cell
    void (*fp_cell_edit_end)();
    void (*fp_cell_edit_start)();
    void (*select_cell)(int row, int column); // select a GCP list cell and scroll it into view
    void (*cells_changed)();                  // the GCP list's texts or row count changed
    void (*fp_cells_changed)();
    void (*redraw_point)(int index);
    void (*redraw_all_points)();
    void (*redraw_fiducial)(int slot);
    void (*redraw_all_fiducials)();
    void (*four_point_controls)(bool enable); // the GCP toggles that need four points on
    void (*fp_four_point_controls)(bool enable);
    void (*move_marker)(double to_x, double to_y, double cell_x, double cell_y);
    void (*roam_to_point)(int index);
    void (*move_fiducial_marker)(double cell_x, double cell_y);
    void (*roam_to_fiducial)(int slot);
    void (*wizard_modified)();            // the wizard's input header changed
    void (*notice)(const char *text);     // over the wizard's dialog
    void (*top_notice)(const char *text); // a notice of its own
};
extern GcpEditHooks gcp_edit_hooks;

// The GCP list's cell texts and the fiducial list's, made on first use.
GcpCells *gcp_list_cells(GcpEditInfo *gcp);
GcpCells *fp_list_cells(GcpEditInfo *gcp);

// Frees what the lists and calculations made in the record: cell texts, rows, corrected_hdr.
void gcp_edit_release(GcpEditInfo *gcp);

// ---- Point editing ----
// Appends the points (a file's, read by gcp_file_read_path) to the editor's and rebuilds the
// list; points is left empty, its names owned by the editor.
void gcp_take_points(WarpControl &points);
void gcp_set_point(int index, const char *name, bool on, bool locked, int undo, double cell_x,
                   double cell_y, double to_x, double to_y, double to_z);
void gcp_insert_point(int after);
void gcp_delete_point(int index);
void gcp_delete_all_points();
void gcp_update_row(int index);
void gcp_fill_fiducial_list();

// ---- Lists ----
// Recounts the points that are on into n_on; true when every window must be redrawn.
bool gcp_count_on();
bool fp_count_on();
// Rebuilds the GCP list's texts and rows from the warp control.
void gcp_list_refresh();
// A click on a cell of the GCP list (row 0 the heading): toggles, Undo and Redo, or the start of
// an in-place edit; then the marker and the windows follow the point.
void gcp_list_select(int row, int column);
// Whether the cell may be edited in place.
bool gcp_cell_editable(int index, int column);
// Applies text typed over a cell of the point with the row's current undo state.
void gcp_cell_apply(int index, int column, const char *text);
// The fiducial twins.
void fp_list_setup();
void fp_set_values(int slot, bool on, bool locked, int undo, double cell_x, double cell_y);
void fp_row_show(int slot);
void fp_list_select(int row, int column);
bool fp_cell_editable(int slot, int column);
void fp_cell_apply(int slot, int column, const char *text);
// The list row that shows a fiducial slot, and the slot of a list row (-1 for none).
int fp_row_of_slot(const GcpEditInfo *gcp, int slot);
int fp_slot_of_row(const GcpEditInfo *gcp, int row);

// ---- Calculations ----
// 0 with the UNCORRECTED cell of a CORRECTED coordinate (x, y, height), 1 when none.
int gcp_predict_cell(const double coordinate[3], double *cell_x, double *cell_y);
void gcp_calculate();
// gcp_calculate on the rows array of a list just rebuilt (its rows not yet written), straight
// after gcp_count_on: each row is cleared when the calculation first reaches it, and the points
// that are on are not counted again.
void gcp_calculate_new_rows();
void gcp_calculate_fiducials();
// The value as "%.2f" formats it, byte for byte (rounded from its exact value, halves to even;
// negative values, -0 included, with their sign). text holds at least 64 characters.
void gcp_fixed2_text(double value, char *text);
// The text of an RMS cell: the value as "%.2f" formats it (rounded from its exact value, halves
// to even), an empty text for exactly 0. text holds at least 64 characters.
void gcp_rms_text(double rms, char *text);
// The text of "Mean RMS:": the mean residual as "%.2f", 0.00 for points that fit exactly, and
// empty when no point gave a residual to the mean.
void gcp_mean_rms_text(const GcpEditInfo *gcp, char *text);
int gcp_fiducial_predict_cell(FiducialInfo *fiducials, int slot, double *cell_x, double *cell_y);
void gcp_set_dem_height();

// The display name of a fiducial slot.
const char *gcp_fiducial_name(int slot);
