#pragma once
// The Filter dialog ("Filter"): one kernel position of the current layer of the current image
// window's algorithm at a time, its common fields and either its values (the number page, a grid
// edited cell by cell) or its user-code function; kernel files and user-code libraries. One per
// process, built on first use from the dialog "filter_dialog" and only hidden when closed. GUI
// thread only.
#include "ksmguig/notices.h"
#include "rovuzu/rovuzu.h"

#include <string>

struct Kernel;
struct g_chsr_info;

// The editor, one per process, never freed.
struct FilterWindowStruct {
    vdialog *dialog = nullptr;
    vlistview *grid = nullptr, *row_view = nullptr, *col_view = nullptr;
    vtextitem *cell_editor = nullptr;
    int selected_row = -1, selected_column = -1;
    int edited_row = -1, edited_column = -1;
    bool editing = false;
    Kernel *edited_kernel = nullptr; // the kernel the open edit belongs to
    g_chsr_info *load_chooser = nullptr, *usercode_chooser = nullptr, *save_chooser = nullptr;
    vdict *states = nullptr;
};

// Opens the editor on the current kernel (an image window first when there is none).
void filter_open_cb();
// Refreshes the editor from the current kernel position.
void flt_show_current();
void flt_close();
// The number page for a kernel (none: emptied).
void flt_show_numbers(Kernel *kernel);
void flt_show_usercode(Kernel *kernel);
// Ends an open cell edit (only hides the cell editor when none is open).
void flt_commit_cell();
void flt_scroll_to_selection();

// Kernel files and user-code libraries: 1 when taken, 0 when refused.
int flt_load_kernel(g_chsr_info *chooser, const char *path);
void flt_save_answer(int answer, void *path);
int flt_save_as_chosen(g_chsr_info *chooser, const char *path);
int flt_load_usercode(g_chsr_info *chooser, const char *path);
// The C source shown for a user-code kernel: <installation>/usercode/kernel/c/<name>.c, or "".
std::string kernel_usercode_source_path(const Kernel *kernel);

// How the editor asks its yes-or-no questions (g_getyn; tests answer them themselves).
extern void (*filter_ask)(vwindow *parent, const char *text, g_answer_func callback, void *data);

// What the test probe reads and drives of the editor.
vdialog *filter_dialog();
FilterWindowStruct *filter_window();
// Selects a grid cell as a click does (the cell editor opens on it) and types a text into the
// open cell editor, ending it with Enter when `enter`.
void flt_select_cell(int row, int column);
void flt_type_in_cell(const char *text, bool enter);
