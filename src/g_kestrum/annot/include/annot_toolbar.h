#pragma once
// The annotation palette's status texts and the client events with which the annotation load
// thread hands work to the GUI thread.
struct AnnotDataStruct;
struct vdialog;
struct vevent;
struct vrect;

// Shows "Annotation: " and the text on the status line.
void annot_status(const char *text);
// Called with every status text shown (null: none).
void annot_set_status_observer(void (*observer)(const char *text));

// The palette's tool under a pointer: the palette (0 mode, 1 object, 2 change, 3 special, 4 the
// close button), the cell the pointer is in (row by row from the top-left) and the editor kind.
// The tool's label, "" for a cell without a tool, or null when the tool does not exist for the
// kind.
const char *annot_palette_tool_label(int palette, int cell, int kind);
// The cell of a grid of rows x columns under (x, y) in a rectangle whose y is its bottom (y
// upward); -1 when the point lies outside.
int annot_palette_cell_at(const vrect &rect, int rows, int columns, int x, int y);
// Pointer motion over the palette window: the status names the tool under the pointer.
void annot_palette_status(vdialog *palette, vevent *event);

// Posts to the GUI thread: setting the target's built-by-code guard (on != 0: 1, else 0) while an
// editor is open, and invalidating a rectangle of the editor's canvas. Any thread; always 1.
int annot_post_guard(AnnotDataStruct *target, int on);
int annot_post_inval_rect(AnnotDataStruct *state, const vrect *rect);
