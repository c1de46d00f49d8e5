// The dataset information dialog: the main facts of a dataset header (name, kind, coordinate
// system, raster size and cell type, null value, data file size) in one read-only window, one
// per process, refreshed by name.
#include "ksmguig/info_dialog.h"
#include "dshdr_edit_internal.h"
#include "ksmguig/chsr.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/system_info.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Fills one dialog from a dataset header and keeps its state in a single record shared by the
// functions below. A request by name loads the dialog on first use, reads the header, replaces the
// one held, and shows one of three containers, chosen by data type and by whether the header has
// an algorithm. The page functions and the edit button read name, apply flag and header from the
// record, so a request stores them before it shows anything. If the header editor is open, it then
// follows to the same dataset.
struct Info {
    vdialog *dialog = nullptr;
    std::string name;
    bool has_name = false;
    int apply = 0;
    // Owned by this record and released with ef_dshdr when a newer header replaces it. The edit
    // item carries the same pointer as its data, so the two must change together.
    DatasetHeader *header = nullptr;
    // Good for one call: g_show_info_from_name clears it and returns 1 without touching the
    // dialog.
    bool skip_refresh = false;
} g;

vdialogItem *item(const char *name) {
    return g_item_recurse_plus(g.dialog, name, __FILE__, __LINE__);
}

// The item of that name inside a container of the dialog.
vdialogItem *item_in(const char *container, const char *name) {
    // The cast gives null for a missing item and also for one that is not a container, so the
    // caller sees null in both cases.
    auto *c = dynamic_cast<vcontainer *>(item(container));
    return c ? vcontainerFindItemRecursive(c, vnameInternGlobal(name)) : nullptr;
}

// A container is given for names such as "datum" that both the raster and the vector page use; a
// search of the whole dialog could find the item of the other page. An item that is not a text
// item gets the text as its title, and a missing item is passed over.
void show_text(const char *name, const char *text, bool end_visible = false,
               const char *container = nullptr) {
    vdialogItem *found = container ? item_in(container, name) : item(name);
    auto *t = dynamic_cast<vtextitem *>(found);
    if (!t) {
        if (vdialogItem *other = found)
            vdialogItemSetTitle(other, text);
        return;
    }
    if (end_visible)
        g_position_text(t, text);
    else
        vtextitemSetText(t, text);
}

// The kit's default rendering of a floating-point number.
std::string number(double v) {
    // Six significant digits without trailing zeros: 43200 gives "43200", 0.5 gives "0.5" and
    // 1234567 gives "1.23457e+06".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The name must be one of the three in the list, since any other would hide them all. The
// containers not chosen are disabled as well as hidden.
void only(const char *container) {
    for (const char *c : {"raster_container", "vector_container", "other_container"}) {
        vdialogItem *it = item(c);
        if (!it)
            continue;
        if (std::strcmp(c, container) == 0) {
            vdialogItemEnable(it);
            vdialogItemShow(it);
        } else {
            vdialogItemDisable(it);
            vdialogItemHide(it);
        }
    }
}

void enable_edit(bool on) {
    vdialogItem *e = item("edit");
    if (!e)
        return;
    if (on)
        vdialogItemEnable(e);
    else
        vdialogItemDisable(e);
}

// Serves what has no page of its own: algorithms, virtual datasets, unknown types and a request
// with no header to show. It turns the edit button off, which is why the raster and vector pages
// each set the button again.
void show_other(const char *type) {
    only("other_container");
    show_text("other_name", g.name.c_str(), true);
    show_text("other_data_type", type);
    enable_edit(false);
}

// A null datum or projection is written as empty text, so that the value of the dataset shown
// before does not stay on the page.
void show_space(const DatasetHeader *h, const char *container) {
    show_text("datum", h->coordspace.datum ? h->coordspace.datum : "", false, container);
    show_text("projection", h->coordspace.projection ? h->coordspace.projection : "", false,
              container);
}

void show_raster(const DatasetHeader *h) {
    only("raster_container");
    // KSM_can_write_dshdr answers 0 when the header can be written. Without a name there is no
    // file to ask about, and the button stays enabled.
    const bool writable = !g.has_name || KSM_can_write_dshdr(g.name.c_str()) == 0;
    enable_edit(writable);
    // An editor still open would offer changes to a header that cannot be written. This runs
    // before g_show_info_from_name checks whether the editor is open.
    if (!writable)
        ksmguig::info_close_header_editor();
    const RasterInfo &ri = h->rasterinfo;
    show_text("raster_name", g.name.c_str(), true);
    show_text("raster_data_type", "Raster");
    show_space(h, "raster_container");
    char buf[64];
    // The header holds radians and the dialog shows degrees: 0.5 appears as "28.64789".
    std::snprintf(buf, sizeof buf, "%.5f", h->coordspace.rotation * 180.0 / M_PI);
    show_text("rotation", buf);
    // Codes 0 to 9 index the table of type names; the range test keeps any other code from reading
    // outside it.
    const int ct = ri.CellType;
    show_text("data_value_type", ct >= 0 && ct < 10 ? DE_cell_type_string[ct] : "Unknown");
    // The set flag is tested first, because the value counts only when it is set. Infinities are
    // spelled out here, as "%g" would print "inf" or "-inf".
    std::string null_text = !ri.null_value_set                                     ? "None"
                            : std::isinf(ri.NullCellValue) && ri.NullCellValue < 0 ? "-Infinity"
                            : std::isinf(ri.NullCellValue)                         ? "Infinity"
                                                           : number(ri.NullCellValue);
    show_text("null_cell_value", null_text.c_str());
    show_text("number_bands", number(ri.NrOfBands).c_str());
    show_text("number_lines", number(ri.NrOfLines).c_str());
    show_text("cells_per_line", number(ri.NrOfCellsPerLine).c_str());
    show_text("cell_size_x", number(ri.cellinfo.Xdimension).c_str());
    show_text("cell_size_y", number(ri.cellinfo.Ydimension).c_str());
    // -1 is shown when the size is not known: the header names no data file, or the size call
    // answers with a negative number.
    int64_t size = h->DataFile ? KSS_filesize_in_bytes64(h->DataFile) : -1;
    if (size < 0)
        size = -1;
    std::snprintf(buf, sizeof buf, "%" PRId64, size);
    show_text("file_size", buf);
}

void show_vector(const DatasetHeader *h) {
    only("vector_container");
    enable_edit(true);
    show_text("vector_name", g.name.c_str(), true);
    show_text("vector_data_type", "Vector");
    show_space(h, "vector_container");
}

void open_dialog() {
    g_show_raised(g.dialog);
}

void close_pressed(vdialogItem *, vevent *, int code) {
    if (code == vnotifyACTIVATE)
        vdialogClose(g.dialog);
}

void edit_pressed(vdialogItem *, vevent *, int code) {
    // A request made without a name is passed on as null, not as the empty string held in the
    // record.
    if (code == vnotifyACTIVATE)
        ksmguig::info_edit_header(g.has_name ? g.name.c_str() : nullptr, g.apply);
}

// Returns at once when the dialog exists, so the button notifies are set a single time. After a
// failure the pointer is still null and the next request tries again.
bool load() {
    if (g.dialog)
        return true;
    g_ksmguig_init();
    // Called for its side effect: it creates and names the "g_autoRepos" text item class before
    // the dialog is loaded.
    g_autoReposGetClass();
    g.dialog = g_dialog_plus("dse_info_dialog", __FILE__, __LINE__);
    if (!g.dialog)
        return false;
    if (vdialogItem *b = g_item_plus(g.dialog, "close", __FILE__, __LINE__))
        vdialogItemSetNotify(b, &close_pressed);
    if (vdialogItem *b = g_item_plus(g.dialog, "edit", __FILE__, __LINE__))
        vdialogItemSetNotify(b, &edit_pressed);
    return true;
}

} // namespace

void ksmguig::info_skip_next_refresh(bool skip) {
    g.skip_refresh = skip;
}

// The skip flag is used up before anything else, so a skipped call changes neither the stored name
// nor the apply flag.
int g_show_info_from_name(const char *name, int apply) {
    if (g.skip_refresh) {
        g.skip_refresh = false;
        return 1;
    }
    g_intern_resource_names();
    if (!load()) {
        g_pop_warning(nullptr, "Unable to load Information Dialog: ksmguig.vr missing or corrupt");
        return 0;
    }
    g.has_name = name != nullptr;
    g.name = name ? name : "";
    g.apply = apply;
    // More than four characters are needed, so the pointer to the ending stays inside the name and
    // a bare ".alg" does not match. "map.ALG" does match, since case is ignored, and no header is
    // read for it.
    const size_t n = g.name.size();
    if (n > 4 && strcasecmp(g.name.c_str() + n - 4, ".alg") == 0) {
        show_other("Algorithm (Not Editable)");
        open_dialog();
        return 1;
    }
    if (name) {
        // Read into a local pointer first: when reading fails, whatever came back is released and
        // the header held so far stays in place.
        DatasetHeader *h = nullptr;
        if (eg_dshdr(&h, name) != 0 || !h) {
            ef_dshdr(h);
            const char *why = KSS_error_text();
            // The text goes through "%s" so that a percent sign in it is not taken as a format.
            g_pop_warning(nullptr, "%s", why ? why : "");
            return 0;
        }
        // The old header goes only once the new one is in hand, and the edit item is then given
        // the new pointer so that it does not keep the released one.
        ef_dshdr(g.header);
        g.header = h;
        if (vdialogItem *e = item("edit"))
            vdialogItemSetData(e, h);
    }
    // Null when a call without a name comes before the first successful read; the dialog then
    // opens on "Unknown".
    const DatasetHeader *h = g.header;
    if (!h) {
        show_other("Unknown");
    } else if (h->DataType == DataType_Raster) {
        if (h->algorithm)
            show_other("Raster (VIRTUAL Dataset)");
        else
            show_raster(h);
    } else if (h->DataType == DataType_Vector) {
        if (h->algorithm)
            show_other("Vector (VIRTUAL Dataset)");
        else
            show_vector(h);
    } else {
        show_other("Unknown");
    }
    open_dialog();
    // Moves an open header editor on to the dataset now shown. The early return for ".alg" names
    // does not reach this point, so the editor is left as it was.
    if (ksmguig::info_header_editor_is_open())
        ksmguig::info_edit_header(g.has_name ? g.name.c_str() : nullptr, g.apply);
    return 1;
}

int g_show_info_is_open() {
    return g.dialog && vwindowIsOpen(g.dialog) ? 1 : 0;
}

vdialog *g_show_info_dialog() {
    return g.dialog;
}

namespace {
// The file chooser's Information button opens this dialog.
const bool g_info_named =
    (ksmguig::chsr_header_tools().show_info_from_name = &g_show_info_from_name,
     ksmguig::chsr_header_tools().show_info_is_open = &g_show_info_is_open, true);
} // namespace
