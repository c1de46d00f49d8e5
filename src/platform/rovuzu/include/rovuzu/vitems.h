#pragma once
// The toolkit's item classes: labels, buttons and image buttons, toggles and exclusive groups,
// text items and text views, list views, notebooks, sliders and scroll bars, option menus,
// palettes, scroll containers and canvases.
#include "rovuzu/vwindow.h"

// --- labels and buttons -----------------------------------------------------------------------
struct vlabel : vdialogItem {
    int justification = 0; // vfontJUSTIFY_* of vdraw.h
};
struct vbutton : vdialogItem {
    vimage *image = nullptr;         // image buttons: shown while enabled
    vimage *disabledImage = nullptr; // shown while disabled
    bool ownsImages = false;         // the images came from the button's resource (and go with it)
    bool isDefault = false;
    // Off: the button never takes Return for itself in a dialog (Return in a field of the
    // dialog then presses only the dialog's default button, if it has one).
    bool autoDefault = true;
};
vbutton *vbuttonCreate();
vbutton *vbuttonCreateImage();
// The images stay the caller's (those loaded with the button's resource are the button's).
void vbuttonSetImage(vbutton *b, vimage *image);
void vbuttonSetDisabledImage(vbutton *b, vimage *image);
vimage *vbuttonGetImage(const vbutton *b);
// Presses the button as the user would (its notify runs with vnotifyACTIVATE).
void vbuttonPress(vbutton *b);
// The button's pressed look on (hilite) or off (unhilite), without a press or a notify.
void vbuttonSetHilite(vbutton *b, vbool on);

// --- toggles ----------------------------------------------------------------------------------
struct vtoggle : vbutton {
    int value = 0;
    bool radio = false;
};
vtoggle *vtoggleCreate();
void vtoggleSetValue(vtoggle *t, int value); // no notify
int vtoggleGetValue(const vtoggle *t);
// An exclusive group: a container whose toggles allow one on at a time.
vcontainer *vexclusiveCreate();
vtoggle *vexclusiveGetSelected(const vcontainer *group);

// --- text items -------------------------------------------------------------------------------
struct vtextitem : vdialogItem {
    std::string text;
    bool multiLine = false;
    bool editable = true;
    bool isStatic = false; // drawn as a label, no frame, no edits
    int justification = 0;
    long selStart = 0, selEnd = 0;
    std::string committedText; // the text when the focus last arrived, to tell a change
};
vtextitem *vtextitemCreate();
vtextitem *vtextviewCreate();                          // multi-line
void vtextitemSetText(vtextitem *t, const char *text); // no notify
const char *vtextitemGetText(const vtextitem *t);
// The text read as a number: raises BadArgument when it is not one.
double vtextitemGetTextAsFloat(const vtextitem *t);
long vtextitemGetTextAsInt(const vtextitem *t);
void vtextitemSetEditable(vtextitem *t, vbool editable);
void vtextitemSetStatic(vtextitem *t, vbool isStatic);
void vtextitemSetJustification(vtextitem *t, int justification);
void vtextitemSetMultiLine(vtextitem *t, vbool multi);
// Selections are byte offsets into the text, [start, end).
void vtextitemSetSelection(vtextitem *t, long start, long end);
void vtextitemGetSelection(const vtextitem *t, long *start, long *end);
void vtextitemSelectAll(vtextitem *t);
// Replaces the selection by a text (inserting at the caret when nothing is selected).
void vtextitemReplaceSelection(vtextitem *t, const char *text);
void vtextitemAppendText(vtextitem *t, const char *text);
// Removes the first `count` bytes of the text.
void vtextitemDeleteFront(vtextitem *t, long count);
void vtextitemScrollToEnd(vtextitem *t);

// --- list views -------------------------------------------------------------------------------
enum : int {
    vlistviewSELECT_NONE = 0,
    vlistviewSELECT_SINGLE = 1,   // one row at a time
    vlistviewSELECT_MULTIPLE = 2, // each click toggles a row
    vlistviewSELECT_EXTENDED = 3, // ranges with shift, additions with control
    vlistviewSELECT_CELL = 4      // one cell at a time (its row counts as selected)
};
struct vlistview;
// Draws one cell (row, column) into `cell`, a rectangle in the list view's y-up coordinates.
using vlistviewCellDrawProc = void (*)(vlistview *, int row, int column, const vrect *cell);
// Gives the text of a cell (row, column) when the list asks for it: as it draws the cell, or for
// vlistviewGetCellText. The text lasts until the list asks again.
using vlistviewCellTextProc = const char *(*)(const vlistview *, int row, int column);
struct vlistview : vdialogItem {
    int rows = 0, columns = 1;
    std::vector<std::string> cells; // rows x columns texts, row-major
    std::vector<void *> rowData;
    std::vector<int> columnWidths; // pixels; 0 = share of the rest
    std::vector<std::string> columnTitles;
    std::vector<char> selected;
    int selectMode = vlistviewSELECT_SINGLE;
    int selectedColumn = -1; // the selected cell's column in vlistviewSELECT_CELL
    int rowHeight = 0;       // 0 = from the font
    vlistviewCellDrawProc cellDraw = nullptr;
    vlistviewCellTextProc cellText = nullptr; // the texts are asked for, not kept in cells
    bool headers = false;
};
vlistview *vlistviewCreate();
void vlistviewSetDimensions(vlistview *l, int rows, int columns);
int vlistviewGetRowCount(const vlistview *l);
int vlistviewGetColumnCount(const vlistview *l);
void vlistviewSetCellText(vlistview *l, int row, int column, const char *text);
const char *vlistviewGetCellText(const vlistview *l, int row, int column);
void vlistviewInsertRow(vlistview *l, int before); // before = row count appends
void vlistviewRemoveRow(vlistview *l, int row);
void vlistviewSetRowData(vlistview *l, int row, void *data);
void *vlistviewGetRowData(const vlistview *l, int row);
void vlistviewSetSelectMode(vlistview *l, int mode);
void vlistviewSelectRow(vlistview *l, int row, vbool on); // no notify
void vlistviewClearSelection(vlistview *l);
vbool vlistviewIsRowSelected(const vlistview *l, int row);
int vlistviewGetSelectedRow(const vlistview *l); // the first selected row, or -1
int vlistviewGetSelectedCount(const vlistview *l);
// The cell selection of vlistviewSELECT_CELL: selecting a cell (no notify) replaces the one
// before; the selected cell is (-1, -1) when there is none.
void vlistviewSelectCell(vlistview *l, int row, int column);
void vlistviewGetSelectedCell(const vlistview *l, int *row, int *column);
void vlistviewSetColumnWidth(vlistview *l, int column, int width);
int vlistviewGetColumnWidth(const vlistview *l, int column);
void vlistviewSetColumnTitle(vlistview *l, int column, const char *title);
void vlistviewSetRowHeight(vlistview *l, int height);
int vlistviewGetRowHeight(const vlistview *l);
// A cell's rectangle in the list view's y-up coordinates (whether or not it is scrolled into
// view); the row's rectangle for column -1.
void vlistviewGetCellRect(const vlistview *l, int row, int column, vrect *r);
// The cell under a point of the list view (y-up); false when none.
vbool vlistviewCellAtPoint(const vlistview *l, short x, short y, int *row, int *column);
void vlistviewSetCellDrawProc(vlistview *l, vlistviewCellDrawProc proc);
// With a text proc the list keeps no texts of its own: it asks the proc for the texts of the
// cells it shows, and vlistviewSetCellText changes none. A null proc gives the list its own
// texts again, all empty.
void vlistviewSetCellTextProc(vlistview *l, vlistviewCellTextProc proc);
// The texts the proc gives changed: the cells in view are shown again.
void vlistviewCellTextsChanged(vlistview *l);
void vlistviewScrollToRow(vlistview *l, int row);
int vlistviewGetTopRow(const vlistview *l);

// --- notebooks: tabs along the top, the current page below them ------------------------------
inline constexpr int vnotebookTAB_HEIGHT = 24;
struct vnotebookPage : vcontainer {};
struct vnotebook : vcontainer { // its items are its pages
    int current = -1;
};
vnotebook *vnotebookCreate();
vnotebookPage *vnotebookPageCreate();
void vnotebookAppendPage(vnotebook *n, vnotebookPage *p);
int vnotebookGetPageCount(const vnotebook *n);
vnotebookPage *vnotebookGetPageAt(const vnotebook *n, int index);
vnotebookPage *vnotebookGetCurrentPage(const vnotebook *n);
int vnotebookGetCurrentIndex(const vnotebook *n);
// Makes a page current through the notebook's SET_PAGE method (notifies vnotifyPAGE).
void vnotebookSetCurrentPage(vnotebook *n, vnotebookPage *p);
// Rebuilds the tabs from the pages (after pages were added, removed or retitled).
void vnotebookReset(vnotebook *n);

// --- sliders and scroll bars ------------------------------------------------------------------
struct vcontrol : vdialogItem {
    int minimum = 0, maximum = 100, value = 0;
    int step = 1, page = 10;
    bool vertical = false;
    bool inverted = false;
    bool scrollbar = false;
};
vcontrol *vsliderCreate();
vcontrol *vscrollbarCreate();
void vcontrolSetRange(vcontrol *c, int minimum, int maximum);
void vcontrolSetValue(vcontrol *c, int value); // clamped; no notify
int vcontrolGetValue(const vcontrol *c);
int vcontrolGetMin(const vcontrol *c);
int vcontrolGetMax(const vcontrol *c);
void vcontrolSetIncrements(vcontrol *c, int step, int page);
void vcontrolSetVertical(vcontrol *c, vbool vertical);
// An inverted control runs from its maximum at the left (bottom) to its minimum.
void vcontrolSetValueInverted(vcontrol *c, vbool inverted);

// --- spinners: a number with up and down arrows ------------------------------------------------
struct vspinner : vdialogItem {
    int minimum = 0, maximum = 100, value = 0, step = 1;
    bool wraps = false;
};
vspinner *vspinnerCreate();
void vspinnerSetRange(vspinner *s, int minimum, int maximum);
void vspinnerSetValue(vspinner *s, int value); // clamped; no notify
int vspinnerGetValue(const vspinner *s);
void vspinnerSetStep(vspinner *s, int step);

// --- combo boxes: an editable text with a list of choices --------------------------------------
struct vcombobox : vdialogItem {
    std::vector<std::string> entries;
    std::string text;
};
vcombobox *vcomboboxCreate();
void vcomboboxAppendEntry(vcombobox *c, const char *entry);
void vcomboboxSetText(vcombobox *c, const char *text); // no notify
const char *vcomboboxGetText(const vcombobox *c);

// --- option menus -----------------------------------------------------------------------------
struct voptionmenu : vdialogItem {
    vmenu *menu = nullptr; // owned
    int selected = -1;
};
voptionmenu *voptionmenuCreate();
// Gives the option menu its menu (it takes ownership of it).
void voptionmenuSetMenu(voptionmenu *o, vmenu *menu);
vmenu *voptionmenuGetMenu(const voptionmenu *o);
void voptionmenuSetSelection(voptionmenu *o, int index); // no notify
int voptionmenuGetSelection(const voptionmenu *o);
const char *voptionmenuGetSelectionTitle(const voptionmenu *o);

// --- palettes: a grid of image buttons of which one is chosen ---------------------------------
// Choosing an entry (a click, or vpaletteChoose) sets it chosen and notifies the palette with
// vnotifyVALUE; the event's `clicks` is 2 (or more) for a click that follows one on the same
// entry within the double-click interval, else 1. Disabled entries and disabled palettes are
// not chosen. Each entry is drawn as an image button, then through the class's
// vpaletteDRAW_ENTRY method (nothing in this class), which a spawned class overrides.
struct vpalette : vcontainer {
    int columns = 4;
    int cell = 28;
    int chosen = -1;
    int clicks = 0;          // of the last choice
    int lastEntry = -1;      // the entry of the last click and its time
    vtimestamp lastTime = 0; // (for counting clicks)
};
vpalette *vpaletteCreate();
vbutton *vpaletteAddImage(vpalette *p, vname tag, vimage *image);
void vpaletteSetChosen(vpalette *p, int index); // no notify
int vpaletteGetChosen(const vpalette *p);
int vpaletteGetEntryCount(const vpalette *p);
vbutton *vpaletteGetEntry(const vpalette *p, int index); // null outside
// Enables or disables one entry (out-of-range indices are ignored); a disabled entry shows its
// disabled image when it has one.
void vpaletteSetEntryEnabled(vpalette *p, int index, vbool enabled);
vbool vpaletteIsEntryEnabled(const vpalette *p, int index);
// The image an entry shows (not owned; null keeps the entry's own).
void vpaletteSetEntryImage(vpalette *p, int index, vimage *image);
vimage *vpaletteGetEntryImage(const vpalette *p, int index);
// An entry's rectangle in the palette's y-up coordinates (all zero outside).
vrect vpaletteGetEntryRect(const vpalette *p, int index);
// Chooses an entry as a user's clicks do (`clicks` taken as given); returns 0 when the entry
// does not exist or is not enabled, nothing being notified.
int vpaletteChoose(vpalette *p, int index, int clicks);
int vpaletteGetClicks(const vpalette *p);

// --- scroll containers: a container larger than its view, with scroll bars --------------------
struct vscrollContainer : vcontainer {
    int contentW = 0, contentH = 0; // 0: as large as the view
    int scrollX = 0, scrollY = 0;   // the view's offset from the content's top-left
};
vscrollContainer *vscrollContainerCreate();
void vscrollContainerSetContentSize(vscrollContainer *s, int w, int h);
void vscrollContainerScrollTo(vscrollContainer *s, int x, int yFromTop);

// --- canvases: items drawn by their draw method or draw proc; what is drawn on them outside it
// is kept and shown until vcanvasClear ---------------------------------------------------------
struct vcanvas : vdialogItem {};
vcanvas *vcanvasCreate();
void vcanvasClear(vcanvas *c);
