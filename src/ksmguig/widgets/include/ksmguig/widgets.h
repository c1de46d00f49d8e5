#pragma once
// The library's widget classes. Each is a toolkit class spawned once per process on the first
// call of its function and registered under its name, so that dialogs in resource files can use
// it; the methods a class adds are called through the class (the helpers below do that).
// Everything here runs in the GUI thread.
#include "rovuzu/rovuzu.h"

struct DatasetHeader;
struct LookUpTable;

// --- default button "g_dbutton": one image while enabled, another while disabled --------------
// Its two added methods, in slot order: set enabled image, set disabled image (button, image);
// the button keeps a clone of each image. Destroyed when the toolkit shuts down.
const vclass *g_dbuttonGetDefaultClass();
void g_dbuttonSetEnabledImage(vbutton *button, vimage *image);
void g_dbuttonSetDisabledImage(vbutton *button, vimage *image);

// --- scroll container "g_scontainer": its content area takes the visible size when the items
// want less, and shrinks to the items' natural size when it is larger than they need ----------
extern "C" {
extern const vclass *g_scontainerClass; // null until g_scont_init has run
}
int g_scont_init(); // 1

// --- form container "g_fcont": keeps the item with the keyboard focus in view ----------------
int g_fcont_init(); // 1

// --- long option menu "g_opmenu": more than 26 choices open the list dialog "opmenu_dialog" --
extern "C" {
extern const vclass *g_opmenuClass; // null until g_opmenu_init has run
}
void g_opmenu_init();

// --- select button "g_select_button": stays pressed once clicked until the program releases
// it. Its added method: set selected (button, flag). Destroyed when the toolkit shuts down. ----
const vclass *g_select_buttonGetDefaultClass();
void g_select_buttonSetSelected(vbutton *button, int selected);
int g_select_buttonIsSelected(vbutton *button);

// --- slider button "slider_button_updown_class": a scroll bar that also tells its owner when
// the mouse button goes down and up on it --------------------------------------------------------
using g_slider_button_handler = void (*)(vdialogItem *item, vevent *event);
void init_slider_button_updown_class();
const vclass *g_slider_button_updownGetDefaultClass();
void g_slider_button_updown_set_up_handler(vdialogItem *item, g_slider_button_handler handler);
void g_slider_button_updown_set_down_handler(vdialogItem *item, g_slider_button_handler handler);

// --- highlight classes: "g_hiliteBox", a box that can be highlighted and marked invalid, and
// "g_hilite", a scroll container that keeps none, one or any number of its boxes highlighted --
struct g_hilite_box_node {
    vdialogItem *box;
    g_hilite_box_node *next;
};
const vclass *g_hiliteBoxGetDefaultClass();
const vclass *g_hiliteGetDefaultClass();
int g_hiliteBoxSetIsValid(vdialogItem *box, int valid); // 0
void g_hiliteBoxListAddBox(g_hilite_box_node **list, vdialogItem *box);
void g_hiliteBoxListDeleteBox(g_hilite_box_node **list, vdialogItem *box);
// The added methods: set highlight (box); set select mode and set box highlight (container).
// Select modes: 0 none, 1 single, any other multiple.
void g_hiliteBoxSetHighlight(vdialogItem *box, int flag);
int g_hiliteBoxIsHighlighted(vdialogItem *box);
int g_hiliteBoxIsValid(vdialogItem *box);
void g_hiliteSetSelectMode(vcontainer *container, int mode);
void g_hiliteSetBoxHighlight(vcontainer *container, vdialogItem *box, int flag);
// The container's boxes and its highlighted boxes, newest node first.
g_hilite_box_node *g_hiliteGetBoxList(vcontainer *container);
g_hilite_box_node *g_hiliteGetSelectedList(vcontainer *container);

// --- rows: "g_row", a highlight box holding a row of items, and "g_rowContainer", a highlight
// container of rows laid out top to bottom by springs ----------------------------------------
struct g_row_node {
    vdialogItem *row;
    g_row_node *next;
};
using g_row_layout_hook = void (*)(vcontainer *container, vspringdom *domain,
                                   vspringdomObject *row);
using g_row_reorder_notify = void (*)(vcontainer *container, vdialogItem *moved,
                                      vdialogItem *before);
// The fields the owner reads and sets directly.
struct g_row_container_fields {
    g_row_node *rows; // top to bottom
    g_row_layout_hook layout_hook;
    g_row_reorder_notify reorder_notify;
    unsigned char drag_enabled; // 1 after initialisation
    int force_no_stretchy;
};
struct g_row_fields {
    int count;
    vdialogItem **items; // owned by the row (malloc_or_die)
};
const vclass *g_rowGetDefaultClass();
const vclass *g_rowContainerGetDefaultClass(); // registers g_row too
g_row_container_fields *g_rowContainerFields(vcontainer *container);
g_row_fields *g_rowFields(vdialogItem *row);
int g_rowSetIsValid(vdialogItem *row, int valid); // 0
void g_rowListAddRow(g_row_node **list, vdialogItem *row, vdialogItem *before_row);
void g_rowListDeleteRow(g_row_node **list, vdialogItem *row);
void g_rowContainerAdjustBounds(vcontainer *container);
void g_rowContainerSetForceNoStretchy(vcontainer *container, int flag);
// The added methods, called through the class. AddRow takes the item array (from
// malloc_or_die) and returns the new row.
vdialogItem *g_rowContainerAddRow(vcontainer *container, vdialogItem *before_row, int count,
                                  vdialogItem **items);
void g_rowContainerDeleteRow(vcontainer *container, vdialogItem *row);
void g_rowContainerDeleteSelectedRows(vcontainer *container);
void g_rowContainerDeleteAllRows(vcontainer *container);
void g_rowContainerMoveRow(vcontainer *container, vdialogItem *row, vdialogItem *before_row);
// Removes every item of a container, last first, destroying each when `destroy` is non-zero.
void g_ContainerDeleteAllItems(vcontainer *container, int destroy);
// A new menu of the regions of a raster header ("Empty" for a null or non-raster header).
vmenu *g_region_menu(const DatasetHeader *header);
int g_region_menu_index(vmenu *menu, const char *name); // -1 when no title equals the name

// --- split container "g_split_container" with its dividers "g_splitter" ----------------------
const vclass *g_split_containerGetDefaultClass();
void g_scShowItem(vcontainer *container, vdialogItem *item);
void g_scHideItem(vcontainer *container, vdialogItem *item);

// --- colour-table strip "g_lut_display" -------------------------------------------------------
// Added methods, in slot order: set logarithmic, set horizontal, set look-up table (a deep copy
// is kept; null shows nothing).
const vclass *g_lut_displayGetDefaultClass();
void g_lut_displaySetLogarithmic(vdialogItem *item, int flag);
void g_lut_displaySetHorizontal(vdialogItem *item, int flag);
void g_lut_displaySetLut(vdialogItem *item, const LookUpTable *lut);
// The strip drawn for the item (null without a table).
vimage *g_lut_displayGetImage(vdialogItem *item);
// Fills the option menu with the ".lut" tables of the installation, sorted, after an entry
// `first` when given; "No lut" without any.
void g_setup_lut_menu(vwindow *parent, voptionmenu *menu, int selection, const char *first);
// A new menu with one entry per string; "Empty" with none for a null array.
vmenu *g_menu_from_string_array(const char *const *strings, int count);

// --- debugging: a kit object written into a resource file as "test" ("springtest") ----------
int g_dump_cont(vcontainer *container, const char *file);
int g_dump_dialog(vdialog *dialog, const char *file);
void g_dump_springdom(vspringdom *domain, const char *file);

namespace ksmguig {

// The container helpers that dialogs which size their own containers share (the class editor).
// Sets the content area: its size, and the scrolling that puts its origin there.
void scont_set_content_rect(vcontainer *container, const vrect *content);
// The size the container's items want: its arrangement's natural size, or the extent of the
// items' rectangles without one.
void container_natural_size(vcontainer *container, int *width, int *height);

} // namespace ksmguig
