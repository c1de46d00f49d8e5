// Rows of the header editor's member pages, generated from the member table of the page's block:
// a label from the keyword and a value item by the member's type, each change checked and written
// into the edit copy.
#include "dshdr_edit_internal.h"
#include "hdr_edit_values.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/dshdr_edit.h"
#include "ksmguig/notices.h"
#include "ksmguig/text_values.h"
#include "ksmguig/widgets.h"

#include "kestrum/blocktext/block_format.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/angles.h"
#include "kestrum/util/dates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace dse {
namespace {

constexpr int kMargin = 6;
constexpr int kRowHeight = 24;
constexpr int kRowGap = 4;
constexpr int kValueWidth = 240;
// Estimated width of one label character, not a measured one: build_rows makes "Nr Of Bands:" (12
// characters) 12 * 7 + 4 = 88 wide.
constexpr int kCharWidth = 7;

bool listed(const char *keyword, std::initializer_list<const char *> names) {
    for (const char *n : names)
        if (std::strcmp(keyword, n) == 0)
            return true;
    return false;
}

const char *text_of(vdialogItem *item) {
    const char *t = vtextitemGetText(static_cast<vtextitem *>(item));
    return t ? t : "";
}

// A committed entry in a bound text field: `store(binding, field)` takes it.
template <class Store> void on_commit(vdialogItem *item, int code, Store store) {
    if (code != vnotifyCOMMIT)
        return;
    // binding_of returns null once the page is no longer bound to the current edit copy, so a late
    // commit writes nothing.
    if (Binding *b = binding_of(item))
        store(*b, static_cast<vtextitem *>(item));
}

void int_notify(vdialogItem *item, vevent *, int code) {
    on_commit(item, code, [item](Binding &b, vtextitem *t) {
        const int value = g_get_as_int(t, 0);
        mark_changed();
        // The band count is not stored here: bands_resized takes over the new value, and the early
        // return keeps the plain store below from running for it.
        if (item->tag == vnameInternGlobal("NrOfBands")) {
            bands_resized(t, value);
            return;
        }
        // The cast must follow the binding's kind, since b.at is untyped: a 64-bit write into a
        // 32-bit member would overwrite its neighbour.
        if (b.kind == Field::Int64)
            *static_cast<int64_t *>(b.at) = value;
        else
            *static_cast<int32_t *>(b.at) = value;
        g_set_as_int(t, value);
    });
}

void float_notify(vdialogItem *item, vevent *, int code) {
    on_commit(item, code, [](Binding &b, vtextitem *t) {
        const double value = g_get_as_float(t, 0.0);
        *static_cast<double *>(b.at) = value;
        // Only the text is reformatted; the member keeps the value as it was read from the field.
        g_set_as_float(t, value, 4);
        mark_changed();
    });
}

// The block holds angles in radians while the field shows degrees: an entry that reads as 45
// degrees is stored as about 0.785398. value_item does the reverse conversion. Unlike the number
// fields, the typed text is left as it is.
void angle_notify(vdialogItem *item, vevent *, int code) {
    on_commit(item, code, [item](Binding &b, vtextitem *) {
        *static_cast<double *>(b.at) = dmsstr_to_d(text_of(item)) * M_PI / 180.0;
        mark_changed();
    });
}

// The date typed into a date field, or none for a field left empty.
void store_date(vdialogItem *item, Binding &b) {
    // Leading and trailing white space only (the library's strip_whitespace removes all).
    std::string text = text_of(item);
    const size_t first = text.find_first_not_of(" \t\r\n\f\v");
    text = first == std::string::npos
               ? std::string()
               : text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
    auto *slot = static_cast<int64_t *>(b.at);
    // Zero stands for "no date": value_item leaves the field blank for it, so clearing the field
    // and rebuilding the page agree.
    if (text.empty()) {
        *slot = 0;
        mark_changed();
        return;
    }
    hdr_edit::TypedDate date;
    // Starts negative so that text parse_date refuses and a date that date_seconds rejects end in
    // the same warning below.
    int64_t seconds = -1;
    if (hdr_edit::parse_date(text.c_str(), &date)) {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        // The current local time of day is passed along because date_seconds uses it when the
        // entry carries no time.
        seconds = hdr_edit::date_seconds(date, tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
    }
    if (seconds < 0) {
        g_pop_warning(nullptr, "Date should be in a format like: \"Thu Jan 26 12:59:46 1995\" or "
                               "\"Thu Jan 26 1995\"");
        // The member keeps its previous date and the field keeps the rejected text, so the user
        // can correct it.
        return;
    }
    *slot = seconds;
    // The entry is shown again in full form, so "Jan 1995" turns into a weekday, day, time and
    // year.
    g_position_text(static_cast<vtextitem *>(item), hdr_edit::date_text(seconds).c_str());
    mark_changed();
}

// A commit that arrives while another window has the focus is ignored: it neither stores a date
// nor raises the warning.
void date_notify(vdialogItem *item, vevent *, int code) {
    if (vwindowGetFocusWindow() == vdialogItemGetDialog(item))
        on_commit(item, code, [item](Binding &b, vtextitem *) { store_date(item, b); });
}

// The values an option menu offers: its enumeration without the hidden names; the offset counts
// the hidden names other than the aliases "UTM" and "LatLong" at the end.
vdialogItem *enum_menu(const KssMember &m, int32_t value) {
    auto *o = voptionmenuCreate();
    vmenu *menu = vmenuCreate();
    // Menu positions start at 0 without the hidden names, so the offset converts between the two
    // numberings. With the names None, Raster, Vector the offset is 1: value 2 selects position 1,
    // and enum_chosen adds the 1 back. This relies on values that count up from 0 in table order
    // and on hidden names that precede the shown ones.
    int offset = 0;
    const char *other_kind = read_is_raster() ? "Vector" : "Raster";
    const bool data_type = std::strcmp(m.keyword, "DataType") == 0;
    for (const KssEnum *e = m.enumeration; e && e->name; ++e) {
        if (listed(e->name, {"UTM", "LatLong"}))
            continue;
        if (listed(e->name, {"None", "NONE", "UNKNOWN", "Unknown"})) {
            ++offset;
            continue;
        }
        vmenuItem *entry = vmenuItemCreate(e->name);
        // The entry is disabled rather than left out, because a missing entry would shift the
        // positions of those after it.
        if (data_type && std::strcmp(e->name, other_kind) == 0)
            vmenuItemEnable(entry, 0);
        vmenuAppendItem(menu, entry);
    }
    voptionmenuSetMenu(o, menu);
    // As wide as a text row: the longest names ("Unsigned16BitInteger", "IEEE8ByteReal") whole.
    vrect r{0, 0, kValueWidth, kRowHeight};
    vdialogItemSetRect(o, &r);
    const int choice = value - offset;
    // A value whose name is hidden, or one beyond the menu, gives no selection: value 0 with
    // offset 1 would be position -1.
    voptionmenuSetSelection(o, choice >= 0 && choice < vmenuGetItemCount(menu) ? choice : -1);
    // The item data carries the offset here, not the member index as in the other rows, so
    // binding_of must not be used on these menus. enum_chosen finds the member by the tag instead.
    vdialogItemSetData(o, reinterpret_cast<void *>(static_cast<intptr_t>(offset)));
    vdialogItemSetNotify(o, &enum_chosen);
    vobjectSetTag(o, vnameInternGlobal(m.keyword));
    return o;
}

vtextitem *text_row(bool autorepos) {
    auto *t = autorepos ? static_cast<vtextitem *>(vdialogItemCreate(g_autoReposGetClass()))
                        : vtextitemCreate();
    vrect r{0, 0, kValueWidth, kRowHeight};
    vdialogItemSetRect(t, &r);
    return t;
}

// The value item of a member, or null when the page does not show it.
vdialogItem *value_item(PageRecord &page, int index) {
    const KssMember &m = page.members[index];
    const Binding &b = page.map[static_cast<size_t>(index)];
    const char *kw = m.keyword;
    vdialogItem *item = nullptr;
    // Most cases fall through to the shared setup after the switch. The cases that return directly
    // either show no row or hand back an item that is set up elsewhere, as coord_row and enum_menu
    // do.
    switch (m.type) {
    case VTYPE_DATETIME: {
        vtextitem *t = text_row(false);
        const int64_t v = b.at ? *static_cast<int64_t *>(b.at) : 0;
        if (v != 0) {
            char buf[64];
            vtextitemSetText(t, wdate(v, buf));
        }
        vdialogItemSetNotify(t, &date_notify);
        item = t;
        break;
    }
    case VTYPE_STRING:
    case VTYPE_FILENAME: {
        if (listed(kw, {"Datum", "Projection", "Units"}))
            return coord_row(page, index);
        if (listed(kw, {"Comments", "Algorithm", "Defaultfont", "MasterDataset"}))
            return nullptr;
        vtextitem *t = text_row(true);
        const char *v = b.at ? *static_cast<char **>(b.at) : nullptr;
        if (v && *v) {
            // Set now rather than later: the rows may be rebuilt before a deferred call runs.
            g_position_text(t, v);
        }
        vdialogItemSetNotify(t, &member_text_notify);
        item = t;
        break;
    }
    case VTYPE_INT: {
        if (std::strcmp(kw, "Zone") == 0)
            return nullptr;
        vtextitem *t = text_row(false);
        // A zero stays blank in the field; only other values are written over this text.
        vtextitemSetText(t, " ");
        int64_t v = 0;
        if (b.kind == Field::Int64)
            v = *static_cast<int64_t *>(b.at);
        else if (b.at)
            v = *static_cast<int32_t *>(b.at);
        if (v != 0)
            g_set_as_int(t, static_cast<int>(v));
        vdialogItemSetNotify(t, &int_notify);
        item = t;
        break;
    }
    case VTYPE_FLOAT: {
        if (listed(kw, {"MasterOriginCellX", "MasterOriginCellY", "ScaleFactor", "XScaleFactor",
                        "YScaleFactor", "OriginCellX", "OriginCellY", "RegistrationCellX",
                        "RegistrationCellY", "AltitudeAboveTerrane", "LatitudeRadius"}))
            return nullptr;
        vtextitem *t = text_row(false);
        // A null cell needs two members, the flag and the value, so its binding points at the
        // whole RasterInfo rather than at one double.
        if (b.kind == Field::NullCell) {
            const auto *ri = static_cast<const RasterInfo *>(b.at);
            vtextitemSetText(
                t, hdr_edit::null_cell_text(ri->null_value_set != 0, ri->NullCellValue).c_str());
            vdialogItemSetNotify(t, &null_cell_notify);
        } else {
            g_set_as_float(t, b.at ? *static_cast<double *>(b.at) : 0.0, 5);
            vdialogItemSetNotify(t, &float_notify);
        }
        item = t;
        break;
    }
    case VTYPE_ENUM:
        if (listed(kw, {"DataSetType", "ProjectionType", "CoordinateSystem"}))
            return nullptr;
        return enum_menu(m, b.at ? *static_cast<int32_t *>(b.at) : 0);
    case VTYPE_DMS: {
        if (listed(kw, {"MiddleLatitude", "StdParallel1", "StdParallel2", "CentralMeridian"}))
            return nullptr;
        vtextitem *t = text_row(false);
        char buf[64];
        // Radians are shown as decimal degrees: pi / 4 gives "45.00000".
        std::snprintf(buf, sizeof buf, "%.5f",
                      b.at ? *static_cast<double *>(b.at) * 180.0 / M_PI : 0.0);
        vtextitemSetText(t, buf);
        vdialogItemSetNotify(t, &angle_notify);
        item = t;
        break;
    }
    default:
        return nullptr;
    }
    // The index leads binding_of and null_cell_notify back to the member. The interned tag lets
    // int_notify recognise the band count by comparing names without a string search.
    vdialogItemSetData(item, reinterpret_cast<void *>(static_cast<intptr_t>(index)));
    vobjectSetTag(item, vnameInternGlobal(kw));
    return item;
}

} // namespace

// Leads from a widget to the member it edits, or returns null. The page must be bound to the edit
// copy now in use, because the pointers in its map refer to that copy. page_out is filled as soon
// as the index is valid, even if the member has no storage and the result is null. The returned
// pointer refers into page->map and lasts only while the map is not rebuilt.
Binding *binding_of(vdialogItem *item, PageRecord **page_out) {
    PageRecord *page = page_of_item(item);
    if (!page || !editing() || page->bound != editor().edit)
        return nullptr;
    const auto index = reinterpret_cast<intptr_t>(vdialogItemGetData(item));
    if (index < 0 || index >= static_cast<intptr_t>(page->map.size()))
        return nullptr;
    if (page_out)
        *page_out = page;
    Binding *b = &page->map[static_cast<size_t>(index)];
    return b->at ? b : nullptr;
}

// Finds the first member with exactly this keyword. The index is reported even when the member has
// no storage, so a null result does not mean that the index was left alone.
Binding *binding_named(PageRecord &page, const char *keyword, int *index) {
    if (!editing() || page.bound != editor().edit)
        return nullptr;
    for (int k = 0; k < page.member_count && static_cast<size_t>(k) < page.map.size(); ++k) {
        if (std::strcmp(page.members[k].keyword, keyword) != 0)
            continue;
        if (index)
            *index = k;
        return page.map[static_cast<size_t>(k)].at ? &page.map[static_cast<size_t>(k)] : nullptr;
    }
    return nullptr;
}

void member_text_notify(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyCOMMIT)
        return;
    store_member_text(item, text_of(item));
}

// The member owns its string: the old one is freed before the new copy is made. The text passed in
// must therefore not be the member's own string.
void store_member_text(vdialogItem *item, const char *text) {
    Binding *b = binding_of(item);
    if (!b || b->kind != Field::String)
        return;
    auto **slot = static_cast<char **>(b->at);
    safe_free(*slot);
    *slot = strsave(text);
    mark_changed();
}

void clear_container(vcontainer *c) {
    if (!c)
        return;
    vcontainerSetArrangement(c, nullptr);
    g_ContainerDeleteAllItems(c, 1);
}

// Lays the rows out in two columns, with each value starting at the same x to the right of the
// widest label. y grows upward, so the first row gets the highest y. Two rows 24 high need 6 + 2 *
// (24 + 4) + 6 = 68; without extra room they land at y 38 and 10. A row may lack a label but must
// have a value.
void stack_rows(vcontainer *c, const std::vector<RowItems> &rows) {
    if (!c)
        return;
    int label_w = 0, value_w = 0, height = kMargin;
    auto w_of = [](vdialogItem *i) { return i ? int(vdialogItemGetRect(i)->w) : 0; };
    auto h_of = [](vdialogItem *i) { return i ? int(vdialogItemGetRect(i)->h) : 0; };
    for (const RowItems &r : rows) {
        label_w = std::max(label_w, w_of(r.label));
        value_w = std::max(value_w, w_of(r.value));
        height += std::max(h_of(r.label), h_of(r.value)) + kRowGap;
    }
    height += kMargin;
    // With no labels at all the values start at the left margin; with a widest label of 88 they
    // start at 6 + 88 + 6 = 100.
    const int value_x = kMargin + (label_w ? label_w + kMargin : 0);
    const int width = value_x + value_w + kMargin;
    int inner_w = 0, inner_h = 0;
    if (auto *s = dynamic_cast<vscrollContainer *>(c)) {
        vscrollContainerSetContentSize(s, width, height);
        vcontainerGetInnerSize(c, &inner_w, &inner_h);
    } else {
        vrect r = *vdialogItemGetRect(c);
        // A plain container only ever grows, and its top edge stays put: at y 100 and height 50
        // the top is 150, so growing to 68 moves y down to 82.
        const int top = r.y + r.h;
        r.w = static_cast<short>(std::max(int(r.w), width));
        r.h = static_cast<short>(std::max(int(r.h), height));
        r.y = static_cast<short>(top - r.h);
        vdialogItemSetRect(c, &r);
        inner_h = r.h;
    }
    // If the visible area is taller than the rows, placement starts from its top, which leaves the
    // spare room below the last row.
    int y = std::max(inner_h, height) - kMargin;
    for (const RowItems &r : rows) {
        const int h = std::max(h_of(r.label), h_of(r.value));
        y -= h;
        if (r.label) {
            vcontainerAppendItem(c, r.label);
            vrect lr = *vdialogItemGetRect(r.label);
            lr.x = kMargin;
            lr.y = static_cast<short>(y + (h - lr.h) / 2);
            vdialogItemSetRect(r.label, &lr);
        }
        vcontainerAppendItem(c, r.value);
        vrect vr = *vdialogItemGetRect(r.value);
        vr.x = static_cast<short>(value_x);
        vr.y = static_cast<short>(y + (h - vr.h) / 2);
        vdialogItemSetRect(r.value, &vr);
        y -= kRowGap;
    }
}

// Rebuilds the page from its member table: value_item makes each widget, the keyword gives the
// label, and stack_rows places them all at the end, once the widest label is known. Members
// without a value item leave no gap. page.map must already be filled, since the widgets take their
// values through it.
void build_rows(PageRecord &page) {
    if (!page.container)
        return;
    clear_container(page.container);
    // The list still points at the items just removed from the container, so it has to be emptied
    // along with them.
    page.rows.clear();
    std::vector<RowItems> rows;
    for (int k = 0; k < page.member_count && static_cast<size_t>(k) < page.map.size(); ++k) {
        vdialogItem *value = value_item(page, k);
        if (!value)
            continue;
        auto *label = static_cast<vdialogItem *>(vdialogItemCreate(vlabelGetDefaultClass()));
        const std::string text = hdr_edit::label_text(page.members[k].keyword);
        vdialogItemSetTitle(label, text.c_str());
        vrect lr{0, 0, static_cast<short>(text.size() * kCharWidth + 4), kRowHeight};
        vdialogItemSetRect(label, &lr);
        rows.push_back({label, value});
        page.rows.push_back(value);
    }
    stack_rows(page.container, rows);
}

// Handles each option menu made by enum_menu, and also the "view_bands" menu, which only selects
// the band rows to show and so never marks the header as changed.
void enum_chosen(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyVALUE)
        return;
    auto *o = static_cast<voptionmenu *>(item);
    if (item->tag == vnameInternGlobal("view_bands")) {
        build_band_rows();
        return;
    }
    PageRecord *page = page_of_item(item);
    if (!page || !editing() || page->bound != editor().edit)
        return;
    const int value = voptionmenuGetSelection(o) +
                      static_cast<int>(reinterpret_cast<intptr_t>(vdialogItemGetData(o)));
    mark_changed();
    // The coordinate type is passed on instead of being stored here, as coord_type_changed handles
    // the new value for the page.
    if (item->tag == vnameInternGlobal("CoordinateType")) {
        coord_type_changed(*page, value);
        return;
    }
    for (int k = 0; k < page->member_count; ++k) {
        if (item->tag != vnameInternGlobal(page->members[k].keyword))
            continue;
        Binding &b = page->map[static_cast<size_t>(k)];
        if (b.kind == Field::Enum && b.at)
            *static_cast<int32_t *>(b.at) = value;
        return;
    }
}

} // namespace dse

// Repeats the page and index checks of binding_of, then insists on a NullCell binding, because
// b.at is about to be read as a whole RasterInfo.
void null_cell_notify(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyCOMMIT)
        return;
    dse::PageRecord *page = dse::page_of_item(item);
    if (!page || !dse::editing() || page->bound != dse::editor().edit)
        return;
    const auto index = reinterpret_cast<intptr_t>(vdialogItemGetData(item));
    if (index < 0 || index >= static_cast<intptr_t>(page->map.size()))
        return;
    dse::Binding &b = page->map[static_cast<size_t>(index)];
    if (b.kind != dse::Field::NullCell || !b.at)
        return;
    dse::mark_changed();
    auto *ri = static_cast<RasterInfo *>(b.at);
    const char *text = vtextitemGetText(static_cast<vtextitem *>(item));
    const hdr_edit::NullCell n = hdr_edit::parse_null_cell(text);
    ri->null_value_set = n.present ? 1 : 0;
    // With "None" only the flag is cleared; NullCellValue keeps its old number.
    if (n.present)
        ri->NullCellValue = n.value;
    // An entry that is not a number was stored as 0.0, so the text is changed to match.
    if (n.rewrite)
        vtextitemSetText(static_cast<vtextitem *>(item), "0.0");
}
