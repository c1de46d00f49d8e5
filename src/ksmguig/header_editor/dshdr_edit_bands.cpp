// The header editor's band page: one row per band identifier, in blocks of 200 chosen with the
// "view_bands" menu, and the band count of the raster page, whose rise adds named bands.
#include "dshdr_edit_internal.h"
#include "hdr_edit_values.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace dse {
namespace {

// Remembers the outcome of loading the row resource. Only Missing changes behaviour:
// build_band_rows then returns at once, so the warning appears a single time and not at each
// rebuild.
enum class RowResource { Unknown, Found, Missing };
RowResource g_band_row = RowResource::Unknown;

voptionmenu *band_menu() {
    vdialog *d = editor().pages[Band].dialog;
    return d ? dynamic_cast<voptionmenu *>(
                   g_item_recurse_plus(d, g_resource_names[KN_view_bands], __FILE__, __LINE__))
             : nullptr;
}

// The band a row item stands for (its item data), or null.
BandId *band_of(vdialogItem *item) {
    if (!editing())
        return nullptr;
    // The item data is a zero-based index and not a pointer, so it survives a reallocation of
    // bandids. The range test rejects rows left over from a larger count: with 3 bands, 0 to 2 are
    // accepted and 3 gives null.
    RasterInfo &ri = editor().edit->rasterinfo;
    const auto k = reinterpret_cast<intptr_t>(vdialogItemGetData(item));
    if (!ri.bandids || k < 0 || k >= ri.NrOfBands)
        return nullptr;
    return &ri.bandids[k];
}

void band_text_notify(vdialogItem *item, vevent *, int code) {
    BandId *band = code == vnotifyCOMMIT ? band_of(item) : nullptr;
    if (!band)
        return;
    auto *t = static_cast<vtextitem *>(item);
    const char *text = vtextitemGetText(t);
    // Any tag other than value or units falls through to Comment, so this handler may be attached
    // only to those three text items.
    char **slot = item->tag == g_kit_name(KN_value)   ? &band->Value
                  : item->tag == g_kit_name(KN_units) ? &band->Units
                                                      : &band->Comment;
    safe_free(*slot);
    *slot = strsave(text ? text : "");
    g_position_text(t, *slot);
    mark_changed();
}

void band_width_notify(vdialogItem *item, vevent *, int code) {
    BandId *band = code == vnotifyCOMMIT ? band_of(item) : nullptr;
    if (!band)
        return;
    auto *t = static_cast<vtextitem *>(item);
    band->Width = g_get_as_float(t, 0.0);
    // Written back from the stored Width, so the field shows what was kept and not what was typed.
    g_set_as_float(t, band->Width, 4);
    mark_changed();
}

void show_text(vcontainer *row, g_resource_name_index name, const char *text, intptr_t band,
               vdialogItemNotify notify) {
    auto *t = dynamic_cast<vtextitem *>(vcontainerFindItemRecursive(row, g_kit_name(name)));
    if (!t)
        return;
    vtextitemSetText(t, text ? text : "");
    // Text and index are in place before the handler is attached, so a handler never meets a row
    // item without its band.
    vdialogItemSetData(t, reinterpret_cast<void *>(band));
    if (notify)
        vdialogItemSetNotify(t, notify);
}

} // namespace

void fit_band_menu(int bands) {
    voptionmenu *o = band_menu();
    if (!o)
        return;
    vmenu *menu = voptionmenuGetMenu(o);
    if (!menu) {
        menu = vmenuCreate();
        voptionmenuSetMenu(o, menu);
    }
    const int blocks = hdr_edit::band_blocks(bands);
    // Read before the menu is altered, since the entries and the menu itself are set again below.
    // If entry 2 was chosen and only 2 blocks remain, the choice falls back to 0.
    const int chosen = voptionmenuGetSelection(o);
    while (vmenuGetItemCount(menu) > blocks) {
        vmenuItem *last = vmenuGetItemAt(menu, vmenuGetItemCount(menu) - 1);
        vmenuRemoveItem(menu, last);
        vobjectDestroy(last);
    }
    // The current item count serves as the index of the next block: a menu with 1 entry that needs
    // 3 gets the titles for blocks 1 and 2.
    while (vmenuGetItemCount(menu) < blocks)
        vmenuAppendItem(
            menu, vmenuItemCreate(hdr_edit::band_block_title(vmenuGetItemCount(menu)).c_str()));
    // The menu takes its entries anew; the choice stays where it still exists.
    voptionmenuSetMenu(o, menu);
    if (blocks == 1) {
        voptionmenuSetSelection(o, 0);
        vdialogItemDisable(o);
        vdialogItemHide(o);
    } else {
        voptionmenuSetSelection(o, chosen >= 0 && chosen < blocks ? chosen : 0);
        vdialogItemEnable(o);
        vdialogItemShow(o);
    }
}

void build_band_rows() {
    PageRecord &page = editor().pages[Band];
    if (!page.container || !editing() || g_band_row == RowResource::Missing)
        return;
    bool missing = false;
    // The first row is loaded before the container is cleared, so a missing resource leaves the
    // page as it was. The loop uses this row for its first band; with no bands it is never taken
    // and is destroyed at the end.
    vcontainer *first = load_row("dse_band_container", &missing);
    if (!first) {
        g_band_row = RowResource::Missing;
        const char *why = KSS_error_text();
        g_pop_warning(header_window(), "Unable to find row_container resource:  %s\n",
                      why ? why : "");
        return;
    }
    g_band_row = RowResource::Found;
    clear_container(page.container);
    page.rows.clear();
    const RasterInfo &ri = editor().edit->rasterinfo;
    int from = 0, to = ri.NrOfBands - 1;
    if (ri.NrOfBands >= hdr_edit::kBandBlock) {
        voptionmenu *o = band_menu();
        const int block = o ? std::max(0, voptionmenuGetSelection(o)) : 0;
        // With 450 bands and blocks of 200, block 1 covers indexes 200 to 399 and block 2 covers
        // 400 to 449, cut off by the band count. Below one full block the menu is not consulted.
        from = block * hdr_edit::kBandBlock;
        to = std::min(from + hdr_edit::kBandBlock - 1, ri.NrOfBands - 1);
    }
    std::vector<RowItems> rows;
    for (int k = from; k <= to; ++k) {
        vcontainer *row = first ? first : load_row("dse_band_container", &missing);
        first = nullptr;
        if (!row)
            break;
        // Stands in when the header has a band count but no band array: the rows appear blank, and
        // band_of returns null for them, so typing there stores nothing.
        const BandId empty{};
        const BandId &b = ri.bandids ? ri.bandids[k] : empty;
        if (auto *n = dynamic_cast<vtextitem *>(
                vcontainerFindItemRecursive(row, g_kit_name(KN_band_num)))) {
            // The user sees numbers from 1, while the item data of the row holds k, from 0.
            g_set_as_int(n, k + 1);
            vtextitemSetEditable(n, 0);
        }
        show_text(row, KN_value, b.Value, k, &band_text_notify);
        show_text(row, KN_units, b.Units, k, &band_text_notify);
        show_text(row, KN_comment, b.Comment, k, &band_text_notify);
        if (auto *w =
                dynamic_cast<vtextitem *>(vcontainerFindItemRecursive(row, g_kit_name(KN_width)))) {
            g_set_as_float(w, b.Width, 4);
            vdialogItemSetData(w, reinterpret_cast<void *>(static_cast<intptr_t>(k)));
            vdialogItemSetNotify(w, &band_width_notify);
        }
        rows.push_back({nullptr, row});
        page.rows.push_back(row);
    }
    if (first)
        vobjectDestroy(first);
    stack_rows(page.container, rows);
}

void bands_resized(vtextitem *item, int bands) {
    if (!editing())
        return;
    RasterInfo &ri = editor().edit->rasterinfo;
    // A count below zero means no bands.
    const int n = std::max(0, bands);
    // A negative stored count is taken as 0, as it would otherwise become a huge size in the
    // memcpy below.
    const int old = std::max(0, ri.NrOfBands);
    if (n > old) {
        auto *grown = static_cast<BandId *>(calloc_or_null(static_cast<size_t>(n), sizeof(BandId)));
        if (!grown) {
            g_pop_warning(header_window(), "Cannot make %d bands", n);
            // Nothing has been changed yet at this point, so restoring the old number in the field
            // is enough.
            g_set_as_int(item, ri.NrOfBands);
            return;
        }
        if (ri.bandids)
            std::memcpy(static_cast<void *>(grown), ri.bandids, sizeof(BandId) * size_t(old));
        safe_free(ri.bandids);
        ri.bandids = grown;
        // Going from 3 to 5 bands adds "New Band: 4" with Width 3 and "New Band: 5" with Width 4.
        // Units and Comment stay null from the zeroed allocation.
        for (int k = old; k < n; ++k) {
            char name[64];
            std::snprintf(name, sizeof name, "New Band: %d", k + 1);
            grown[k].Value = strsave(name);
            grown[k].Width = k;
        }
    } else if (n < old && ri.bandids) {
        // The bands above the count are dropped now, so that the array never holds more records
        // than the count says (a later rise names the new bands afresh).
        for (int k = n; k < old; ++k)
            ef_bandid_contents(&ri.bandids[k]);
        if (n == 0) {
            safe_free(ri.bandids);
            ri.bandids = nullptr;
        }
    }
    // The count must be stored before the rebuild, because build_band_rows and band_of take it
    // from the header.
    ri.NrOfBands = n;
    fit_band_menu(n);
    build_band_rows();
    g_set_as_int(item, n);
}

} // namespace dse
