#include "point_extractors/extractor_dialog.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/rectify/gridding.h"
#include "kestrum/rectify/gridproject.h"
#include "ksmguig/choosers.h"
#include "ksmguig/chsr.h"
#include "ksmguig/icons.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/widgets.h"
#include "point_extractors/extractor_common.h"
#include "rovuzu/rovuzu.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

namespace point_extractors {

namespace {

// The one open dialog of a library (each library links its own copy of this file's state).
struct Dialog {
    const DialogKind *kind = nullptr;
    vdialog *dialog = nullptr;
    vtextitem *dataset = nullptr, *datum = nullptr, *projection = nullptr;
    vlistview *list = nullptr;
    g_chsr_info *chooser = nullptr;
    KSMProjectgridlayerinputinfo *source = nullptr;
    std::vector<int> order; // selected rows, in the order they were selected
};

Dialog &D() {
    static Dialog d;
    return d;
}

vdialogItem *item(const char *name) {
    return g_item_recurse_plus(D().dialog, name, __FILE__, __LINE__);
}

void show_end(vtextitem *t, const char *text) {
    if (t == nullptr)
        return;
    vtextitemSetText(t, text);
    vtextitemScrollToEnd(t);
}

std::string text_of(vtextitem *t) {
    return t ? vtextitemGetText(t) : "";
}

// The selection as the list holds it: the rows of `order` still selected, then any others.
void sync_order() {
    Dialog &d = D();
    if (d.list == nullptr)
        return;
    std::vector<int> kept;
    for (int r : d.order)
        if (r < vlistviewGetRowCount(d.list) && vlistviewIsRowSelected(d.list, r))
            kept.push_back(r);
    for (int r = 0; r < vlistviewGetRowCount(d.list); ++r)
        if (vlistviewIsRowSelected(d.list, r) &&
            std::find(kept.begin(), kept.end(), r) == kept.end())
            kept.push_back(r);
    // At least one row stays selected.
    if (kept.empty() && !d.order.empty() && d.order.back() < vlistviewGetRowCount(d.list)) {
        vlistviewSelectRow(d.list, d.order.back(), 1);
        kept.push_back(d.order.back());
    }
    d.order = kept;
}

void on_list(vdialogItem *, vevent *, int code) {
    if (code == vnotifySELECT)
        sync_order();
}

// The list's one column as wide as its widest row, never narrower than the list.
void widen_column(void *) {
    Dialog &d = D();
    if (d.list == nullptr)
        return;
    long widest = 0;
    if (vfont *font = vdialogItemGetFont(d.list))
        for (int r = 0; r < vlistviewGetRowCount(d.list); ++r)
            widest = std::max(widest, vfontStringWidth(font, vlistviewGetCellText(d.list, r, 0)));
    const vrect *rect = vdialogItemGetRect(d.list);
    const long least = rect ? rect->w - 3 : 0;
    vlistviewSetColumnWidth(d.list, 0, static_cast<int>(std::max(widest, least)));
}

int fill_rows(const std::string &path) {
    Dialog &d = D();
    std::vector<std::string> rows;
    if (path.empty())
        return kss_error::internal_error("No Datasource.");
    if (int rc = d.kind->rows(path, rows))
        return rc;
    if (d.list == nullptr)
        return 0;
    vlistviewSetDimensions(d.list, static_cast<int>(rows.size()), 1);
    vlistviewClearSelection(d.list);
    for (size_t r = 0; r < rows.size(); ++r)
        vlistviewSetCellText(d.list, static_cast<int>(r), 0, rows[r].c_str());
    d.order.clear();
    if (!rows.empty()) {
        vlistviewSelectRow(d.list, 0, 1);
        d.order.push_back(0);
    }
    return 0;
}

// The row of the source's current band or layer, selected alone.
void preselect() {
    Dialog &d = D();
    const auto value = label_value(d.source, d.kind->row_label);
    if (!value || d.list == nullptr)
        return;
    for (int r = 0; r < vlistviewGetRowCount(d.list); ++r) {
        const std::string row = vlistviewGetCellText(d.list, r, 0);
        const size_t colon = row.find(':');
        const bool match = d.kind->layers
                               ? colon != std::string::npos &&
                                     strcasecmp(row.c_str() + colon + 1, value->c_str()) == 0
                               : std::atoi(row.c_str()) == std::atoi(value->c_str());
        if (match) {
            vlistviewClearSelection(d.list);
            vlistviewSelectRow(d.list, r, 1);
            d.order = {r};
            return;
        }
    }
}

void close_dialog() {
    Dialog &d = D();
    if (d.source != nullptr)
        free_state(d.source);
    d.source = nullptr;
    if (d.chooser != nullptr)
        g_chsr_free_info(d.chooser);
    d.chooser = nullptr;
    d.order.clear();
    if (d.dialog != nullptr) {
        vdialogSetData(d.dialog, nullptr);
        vwindowClose(d.dialog);
        vinstanceDestroyLater(d.dialog);
    }
    d.dialog = nullptr;
    d.dataset = d.datum = d.projection = nullptr;
    d.list = nullptr;
}

void notify(KSMProjectgridlayerinputinfo *with) {
    const SourceState *state = D().source ? state_of(D().source) : nullptr;
    if (state != nullptr && state->notify != nullptr)
        state->notify(with);
}

void warn(const char *text) {
    g_pop_warning(D().dialog, "%s", text);
}

void warn_error() {
    warn(KSS_error_text() ? KSS_error_text() : "");
}

void cancel() {
    notify(nullptr);
    close_dialog();
}

vbool on_close_request(vwindow *) {
    if (D().dialog != nullptr)
        cancel();
    return 0;
}

// OK: the dialog's values into the source and one source more per further chosen row.
void confirm() {
    Dialog &d = D();
    KSMProjectgridlayerinputinfo *source = d.source;
    if (source == nullptr) {
        warn(kNoSource);
        return;
    }
    const std::string path = text_of(d.dataset);
    if (path.empty()) {
        warn("Please specify a filename.");
        return;
    }
    if (d.kind->space) {
        const std::string datum = text_of(d.datum), projection = text_of(d.projection);
        const bool raw = strcasecmp(projection.c_str(), "RAW") == 0;
        const char *type = raw ? "RAW" : "Eastings/Northings";
        if (!coordspace_and_coordsystype_valid(raw ? CoordSys_RAW : CoordSys_EN, datum.c_str(),
                                               projection.c_str(), nullptr)) {
            g_pop_warning(d.dialog,
                          "The CoordinateSpace details are not consistent:\nDatum: %s\n"
                          "Projection: %s\nCoordinate system type: %s",
                          datum.c_str(), projection.c_str(), type);
            return;
        }
        KSMgrid_replace_label_value_in_specification(&source->DataSourceSpecification,
                                                     "projection=", projection.c_str());
        KSMgrid_replace_label_value_in_specification(&source->DataSourceSpecification,
                                                     "datum=", datum.c_str());
        KSMgrid_replace_label_value_in_specification(&source->DataSourceSpecification,
                                                     "cstype=", type);
    }
    sync_order();
    std::vector<int> rows = d.order;
    if (!d.kind->layers)
        std::sort(rows.begin(), rows.end());
    if (rows.empty()) {
        notify(d.kind->layers ? source : nullptr);
        close_dialog();
        return;
    }
    const std::string name = file_name(path);
    KSMProjectgridlayerinputinfo *last = source;
    for (size_t k = 0; k < rows.size(); ++k) {
        const std::string row = vlistviewGetCellText(d.list, rows[k], 0);
        std::string value, description;
        if (d.kind->layers) {
            value = row.substr(row.find(':') + 1);
            description = name + ", Layer: " + row;
        } else {
            value = std::to_string(rows[k] + 1);
            description = name + ", Band: " + value;
        }
        KSMProjectgridlayerinputinfo *target = source;
        if (k > 0) {
            target = nullptr;
            cp_KSMprojectgridlayerinputinfo(&target, source);
        } else if (d.kind->layers && source->extractor != nullptr &&
                   source->extractor->InitDataSource != nullptr &&
                   source->extractor->InitDataSource(source) != 0) {
            warn_error();
        }
        KSMgrid_replace_label_value_in_specification(&target->DataSourceSpecification,
                                                     d.kind->row_label, value.c_str());
        safe_free(target->description);
        target->description = strsave(description.c_str());
        if (k > 0) {
            KSMProjectgridlayerinputinfo *after = last;
            insert_KSMProjectgridlayerinputinfo(target, &after);
            last = target;
        }
    }
    notify(last);
    close_dialog();
}

void on_button(vdialogItem *it, vevent *, int code) {
    if (code != vnotifyACTIVATE || D().dialog == nullptr)
        return;
    if (it == item("ok"))
        confirm();
    else
        cancel();
}

int on_datum(vdialog *, char *datum) {
    if (datum != nullptr && *datum != '\0')
        show_end(D().datum, datum);
    safe_free(datum);
    return 1;
}

int on_projection(vdialog *, const char *projection) {
    if (projection != nullptr && *projection != '\0')
        show_end(D().projection, projection);
    return 1;
}

void on_space_button(vdialogItem *it, vevent *, int code) {
    if (code != vnotifyACTIVATE || D().dialog == nullptr)
        return;
    if (it == item("datum_button"))
        g_select_datum(D().dialog, on_datum);
    else
        g_select_proj(D().dialog, on_projection);
}

// A file chosen for the source: its own extractor must claim it first.
int on_file(g_chsr_info *, const char *name, void *, int) {
    Dialog &d = D();
    KSMProjectgridlayerinputinfo *source = d.source;
    if (name == nullptr)
        return 0;
    if (source == nullptr || source->extractor == nullptr ||
        source->extractor->CheckIsValidDataSource == nullptr) {
        warn(kNoSource);
        return 0;
    }
    const auto old = label_value(source, "file=");
    if (KSMgrid_replace_label_value_in_specification(&source->DataSourceSpecification,
                                                     "file=", name) != 0) {
        warn_error();
        return 0;
    }
    point_extractor *claimer = nullptr;
    for (point_extractor *e = ksm_point_extractor_get_extractor_list(); e; e = e->next)
        if (e->CheckIsValidDataSource != nullptr && e->CheckIsValidDataSource(source) == 0) {
            claimer = e;
            break;
        }
    if (claimer != source->extractor) {
        if (old)
            KSMgrid_replace_label_value_in_specification(&source->DataSourceSpecification,
                                                         "file=", old->c_str());
        source->extractor->CheckIsValidDataSource(source);
        std::string text = KSS_error_text() ? KSS_error_text() : "";
        // The own extractor's refusal names the new file.
        KSMgrid_replace_label_value_in_specification(&source->DataSourceSpecification,
                                                     "file=", name);
        if (source->extractor->CheckIsValidDataSource(source) != 0)
            text = KSS_error_text() ? KSS_error_text() : "";
        if (old)
            KSMgrid_replace_label_value_in_specification(&source->DataSourceSpecification,
                                                         "file=", old->c_str());
        warn(text.c_str());
        return 0;
    }
    if (fill_rows(name) != 0) {
        warn_error();
        return 0;
    }
    safe_free(source->description);
    source->description = strsave(file_name(name).c_str());
    if (d.kind->layers)
        KSMgrid_delete_label_value_from_specification(&source->DataSourceSpecification, "layer=");
    g_send_data(nullptr, 0, widen_column);
    return 1;
}

void on_event(vdialog *, vevent *ev) {
    if (ev != nullptr && ev->type == veventRESIZE)
        widen_column(nullptr);
}

int create(const DialogKind &kind) {
    Dialog &d = D();
    g_ksmguig_init();
    kind.intern();
    if (g_register_vr_resource(kind.bundle, vresourceGetCompiledIn(kind.bundle)) != 0)
        return kss_error::extractor_error(kind.resource_failure);
    d.dialog = g_dialog_plus("options_dialog", __FILE__, __LINE__);
    if (d.dialog == nullptr)
        return kss_error::extractor_error(kind.resource_failure);
    d.kind = &kind;
    d.dataset = dynamic_cast<vtextitem *>(item("dataset_text"));
    d.list = dynamic_cast<vlistview *>(item(kind.list_item));
    if (d.list != nullptr) {
        vlistviewSetSelectMode(d.list, vlistviewSELECT_EXTENDED);
        vdialogItemSetNotify(d.list, on_list);
    }
    for (const char *name : {"ok", "cancel"})
        if (vdialogItem *b = item(name))
            vdialogItemSetNotify(b, on_button);
    if (kind.space) {
        d.datum = dynamic_cast<vtextitem *>(item("datum_text"));
        d.projection = dynamic_cast<vtextitem *>(item("projection_text"));
        for (const char *name : {"datum_button", "projection_button"})
            if (vdialogItem *b = item(name))
                vdialogItemSetNotify(b, on_space_button);
    }
    vwindowSetCloseHook(d.dialog, on_close_request);
    vdialogSetNotify(d.dialog, on_event);
    return 0;
}

} // namespace

int open_dialog(const DialogKind &kind, KSMProjectgridlayerinputinfo *source) {
    if (source == nullptr)
        return no_source();
    std::string path;
    if (int rc = source_file(source, path))
        return rc;
    Dialog &d = D();
    if (d.dialog == nullptr)
        if (int rc = create(kind)) {
            close_dialog();
            return rc;
        }
    if (d.chooser == nullptr) {
        d.chooser = g_chsr_create_info(kind.chooser_kind, kind.chooser_title, path.c_str(), on_file,
                                       nullptr);
        if (d.chooser != nullptr && kind.space && source->extractor != nullptr) {
            const point_extractor *e = source->extractor;
            if (kind.layers)
                g_chsr_set_current_extent(d.chooser, e->extension, e->description);
            else
                g_chsr_add_extents(d.chooser, e->extension, e->description, nullptr);
        }
        g_chsr_set_gui(d.chooser, d.dataset, dynamic_cast<vbutton *>(item("dataset_button")));
    } else {
        g_chsr_set_fn(d.chooser, path.c_str());
        show_end(d.dataset, path.c_str());
    }
    g_chsr_set_modal(d.chooser, 1);
    if (kind.space) {
        const CoordSpace *c = source->coordspace;
        show_end(d.datum, c && c->datum ? c->datum : "RAW");
        show_end(d.projection, c && c->projection ? c->projection : "RAW");
    }
    vwindowSetTitle(d.dialog, kind.title);
    d.source = source;
    if (int rc = fill_rows(path)) {
        d.source = nullptr;
        return rc;
    }
    preselect();
    const SourceState *state = state_of(source);
    if (state == nullptr || state->notify == nullptr) {
        d.source = nullptr;
        return no_source();
    }
    vdialogSetData(d.dialog, source);
    vwindowPlace(d.dialog, vwindowGetRoot(), vrectPLACE_CENTER, vrectPLACE_CENTER);
    vdialogOpen(d.dialog);
    vwindowRaise(d.dialog);
    g_set_title_icon(d.dialog);
    g_send_data(nullptr, 0, widen_column);
    return 0;
}

int edit_with_notify(KSMProjectgridlayerinputinfo *source, PE_DataSourceNotify notify,
                     int (*edit)(KSMProjectgridlayerinputinfo *)) {
    if (source == nullptr || notify == nullptr)
        return no_source();
    free_state(source);
    SourceState *state = nullptr;
    if (int rc = ensure_state(source, state))
        return rc;
    state->notify = notify;
    const int rc = edit(source);
    if (rc != 0)
        free_state(source);
    return rc;
}

} // namespace point_extractors
