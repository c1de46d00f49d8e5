#pragma once
// What the header editor's modules share: the page records, the editor's state and the row
// builders. GUI thread only; the state is process-wide.
#include "rovuzu/rovuzu.h"

#include <string>
#include <vector>

struct DatasetHeader;
struct KssMember;

namespace dse {

enum Page : int {
    Header = 0,
    Raster,
    Vector,
    FFT,
    Radar,
    Comment,
    Coord,
    Band,
    Extents,
    FFTCspace,
    Reg,
    WarpCspace,
    Warp,
    CellSize,
    PageCount
};

// Where a member's value lives in the bound header and in which form.
enum class Field {
    None,
    String,  // char *
    Int32,   // int32_t
    Int64,   // int64_t, edited as an integer
    Double,  // double
    Enum,    // int32_t
    Date,    // int64_t seconds
    Angle,   // double radians, shown in degrees
    NullCell // the raster information's null value and its flag
};
struct Binding {
    Field kind = Field::None;
    void *at = nullptr;
};

struct PageRecord {
    Page kind = Header;
    vdialog *dialog = nullptr;
    vcontainer *container = nullptr;
    std::vector<vdialogItem *> rows; // the value items, one per shown member
    KssMember *members = nullptr;    // owned copy of the block's member table
    int member_count = 0;
    std::vector<Binding> map; // one per member
    DatasetHeader *bound = nullptr;
};

struct Editor {
    DatasetHeader *read = nullptr;      // as read by the last g_edit_dshdr
    std::string read_bytes;             // the header file's bytes as read
    bool have_read_bytes = false;       // the header came from a file of its own
    DatasetHeader *edit = nullptr;      // every row writes into it
    DatasetHeader *committed = nullptr; // page OK commits into it; saves write it
    int apply = 0;
    int changed = 0;
    int close_after = 0;
    bool loaded = false;          // the dialogs have been loaded at least once
    unsigned long generation = 0; // counts the headers edited (a hand-back names its own)
    PageRecord pages[PageCount];
};
Editor &editor();

// True while a header is being edited (the edit and committed copies are held).
bool editing();
void mark_changed();
// The page a dialog stands for (its dialog data), or null.
PageRecord *page_of(vdialog *dialog);
PageRecord *page_of_item(vdialogItem *item);
// De-iconifies, opens, gives the product icon and raises a page's dialog.
void open_page(Page page);
void close_page(Page page);
vwindow *header_window();
// Whether the read header describes a raster.
bool read_is_raster();

// Member rows.
void build_rows(PageRecord &page);
// The member a value item edits (its item data is the member's index in the page's table), or
// null when no header is being edited or the page shows no such member.
Binding *binding_of(vdialogItem *item, PageRecord **page = nullptr);
// Replaces the string member an item edits with a copy of the text and marks the header changed;
// nothing for an item that edits no string member.
void store_member_text(vdialogItem *item, const char *text);
// The binding of a member of a page by keyword, or null.
Binding *binding_named(PageRecord &page, const char *keyword, int *index = nullptr);
// The text notify: the item's text replaces the member's string.
void member_text_notify(vdialogItem *item, vevent *event, int code);
// One row: a label (may be null) and the item to its right.
struct RowItems {
    vdialogItem *label;
    vdialogItem *value;
};
// Adds the rows to a container top to bottom, the values to the right of the widest label, and
// sizes the container to them: it keeps its top edge, takes the rows' width and grows when the
// rows need more room; a scroll container takes them as its content instead.
void stack_rows(vcontainer *container, const std::vector<RowItems> &rows);
// Removes and destroys every item of a container.
void clear_container(vcontainer *container);
// Loads a copy of a row resource; null (with the warning about row containers) when missing.
vcontainer *load_row(const char *resource, bool *missing);
// The enumeration notify: a menu's choice.
void enum_chosen(vdialogItem *item, vevent *event, int code);

// Coordinate rows and pages.
vcontainer *coord_row(PageRecord &page, int member);
void build_extents();
void build_reg();
void build_warp();
void coord_type_changed(PageRecord &page, int value);

// Band page.
void fit_band_menu(int bands);
void build_band_rows();
void bands_resized(vtextitem *item, int bands);

// Page commands and binding.
int page_command(vcommand *command, vobject *sender);
void command_spaces();

} // namespace dse

namespace ksmguig {

// The dataset-header editor as the Information dialog reaches it.
bool info_header_editor_is_open();
void info_edit_header(const char *name, int apply);
void info_close_header_editor();
// Makes the next refresh of the Information dialog return at once (the header editor sets it
// before it calls the main program's apply function, and clears it after).
void info_skip_next_refresh(bool skip);

} // namespace ksmguig
