// Reading the profiled cell: a world position of the current window becomes the cell of the
// current layer's dataset that contains it, read in every band for the signature slot and the
// values list, and around it in one band for the neighbours grid. The dataset stays open for
// point reads until the current layer's dataset changes.
#include "cell_profile.h"

#include "cell_profile_internal.h"
#include "records.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/engine/raster.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/region_list.h"
#include "kestrum/util/numbers.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/notices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <strings.h>
#include <vector>

namespace {

struct ProfileReadState {
    Dscoord last{};
    int position_valid = 0;
    std::string identity_name;
    int64_t identity_time = 0;
    bool identity_met = false; // no dataset was met yet: nothing is the same as the last one
    ProfileReader reader;
    int virtual_dataset = 0;
    int width_values0 = 0, width_values1 = 0, width_neighbors = 0;
} state;

ProfileWindow &w = profile_window;
// A column is as wide as its widest text, two pixels and the list's own margins around a cell.
constexpr int kCellMargins = 2 + 8;

int text_width(const char *text) {
    return w.font ? static_cast<int>((vfontSizedStringWidth(w.font, text) + 0x8000) >> 16) : 0;
}

// 1 when the list was created or took another size. An empty list keeps one column (the kit's
// lists have at least one).
int profile_list_setup(vlistview *view, int rows, int columns) {
    if (!view)
        return 0;
    columns = std::max(columns, 1);
    if (vlistviewGetRowCount(view) == rows && vlistviewGetColumnCount(view) == columns)
        return 0;
    vlistviewSetDimensions(view, rows, columns);
    vlistviewSetSelectMode(view, vlistviewSELECT_NONE);
    if (columns > 0)
        vlistviewSetColumnWidth(view, 0, 50);
    return 1;
}

// The class name that follows a value of a classified band, or null.
const char *class_name(const DatasetHeader *header, double v) {
    const int32_t number = v < 0 ? 0 : static_cast<int32_t>(std::min(v, double(INT32_MAX)));
    if (const char *name = KSS_find_class_name(header, number))
        return name;
    if (number == 0)
        for (const RegionInfo *r = header->rasterinfo.regions; r; r = r->next)
            if (r->ClassNumber == 0)
                return r->RegionName;
    return nullptr;
}

std::string value_text(const DatasetHeader *header, int band, double v, bool null) {
    if (null)
        return "(null)";
    char buffer[KSM_FLOAT_TEXT_SIZE];
    std::string text = format_float(buffer, v);
    const RasterInfo &r = header->rasterinfo;
    if (r.bandids && band < r.NrOfBands && r.bandids[band].Value &&
        strcasecmp(r.bandids[band].Value, "Classified") == 0)
        if (const char *name = class_name(header, v))
            text += std::string(" (") + name + ")";
    return text;
}

void clear_lists() {
    state.position_valid = 0;
    profile_list_setup(w.values, 0, 0);
    profile_list_setup(w.neighbors, 0, 0);
}

void profile_read_cell(const DatasetHeader *header, int32_t x, int32_t y) {
    ProfileReader &reader = state.reader;
    const int bands = reader.bands;
    if (w.show_signature || w.show_values) {
        uint8_t cell_null = 0;
        if (profile_reader_read(&reader, y, x, &cell_null) != 0) {
            g_pop_warning(nullptr, "%s", KSS_error_text());
            return;
        }
        std::vector<double> values(static_cast<size_t>(bands));
        bool any_null = cell_null != 0;
        for (int b = 0; b < bands; b++) {
            values[size_t(b)] = profile_reader_value(reader, b);
            any_null = any_null || profile_reader_is_null(reader, b);
        }
        if (w.show_signature) {
            profile_slot_add(&profile_struct, any_null ? nullptr : values.data(), bands);
            profile_plot_refresh();
        }
        if (w.show_values) {
            if (profile_list_setup(w.values, bands, 2))
                state.width_values0 = state.width_values1 = 0;
            int w0 = 0, w1 = 0;
            for (int b = 0; b < bands; b++) {
                char label[G_BAND_STRING_SIZE];
                band_string(label, header, b + 1);
                const std::string text =
                    value_text(header, b, values[size_t(b)], profile_reader_is_null(reader, b));
                vlistviewSetCellText(w.values, b, 0, label);
                vlistviewSetCellText(w.values, b, 1, text.c_str());
                w0 = std::max(w0, text_width(label));
                w1 = std::max(w1, text_width(text.c_str()));
            }
            if (w0 != state.width_values0) {
                vlistviewSetColumnWidth(w.values, 0, w0 + kCellMargins);
                state.width_values0 = w0;
            }
            if (w1 > state.width_values1) {
                vlistviewSetColumnWidth(w.values, 1, w1 + kCellMargins);
                state.width_values1 = w1;
            }
        }
    }
    if (!w.show_neighbors)
        return;
    if (w.neighbors_band + 1 > bands)
        w.neighbors_band = 0;
    if (profile_list_setup(w.neighbors, 3, 3))
        state.width_neighbors = 0;
    int widest = 0;
    for (int c = 0; c < 3; c++)
        for (int r = 0; r < 3; r++) {
            uint8_t cell_null = 0;
            profile_reader_read(&reader, y + r - 1, x + c - 1, &cell_null);
            const int b = w.neighbors_band;
            const bool null = cell_null || b >= bands || profile_reader_is_null(reader, b);
            const std::string text =
                value_text(header, b, null ? 0 : profile_reader_value(reader, b), null);
            vlistviewSetCellText(w.neighbors, r, c, text.c_str());
            widest = std::max(widest, text_width(text.c_str()));
        }
    if (widest > state.width_neighbors) {
        for (int c = 0; c < 3; c++)
            vlistviewSetColumnWidth(w.neighbors, c, widest + kCellMargins);
        state.width_neighbors = widest;
    }
}

// A cell index of a cell position: the cell that contains it, kept where one step either side
// still fits an int32_t (such cells are outside any dataset).
int32_t containing_cell(double position) {
    if (std::isnan(position))
        return -2;
    return static_cast<int32_t>(std::clamp(std::floor(position), -1e9, 1e9));
}

} // namespace

void profile_band_menu_notify(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyVALUE && code != vnotifyACTIVATE)
        return;
    if (auto *menu = dynamic_cast<voptionmenu *>(item))
        w.neighbors_band = std::max(0, voptionmenuGetSelection(menu));
    profile_update(nullptr);
}

void profile_update(const Dscoord *position) {
    DestStruct *window = app_current_window();
    Algorithm *a = window ? window->algorithm : nullptr;
    Stream *layer = a ? a->current_layer : nullptr;
    DatasetHeader *header = layer ? layer->dshdr : nullptr;
    if (!header)
        return;
    const bool refresh = position == nullptr;
    const Dscoord where = refresh ? state.last : *position;
    bool changed = true;
    const char *name = header->Name ? header->Name : "";
    const bool same = state.identity_met && header->LastUpdated == state.identity_time &&
                      strcasecmp(name, state.identity_name.c_str()) == 0;
    if (same) {
        if (!state.reader.handle && !state.virtual_dataset)
            return; // an earlier open failed
    } else {
        if (refresh)
            changed = false;
        profile_reader_close(&state.reader);
        if (layer->Type == Stream_DynamicLink)
            return;
        if (w.band_menu)
            voptionmenuSetMenu(w.band_menu, g_band_menu(header));
        const int rc = profile_reader_open(&state.reader, header);
        state.identity_met = true;
        if (rc == KSS_ERR_CANNOT_USE_VIRTUAL_DATASET) {
            state.identity_name = name;
            state.identity_time = header->LastUpdated;
            state.virtual_dataset = 1;
            return;
        }
        if (rc != 0) {
            g_pop_warning(nullptr, "%s", KSS_error_text());
            state.identity_name.clear();
            state.identity_time = 0;
            state.identity_met = false; // the next call tries again
            return;
        }
        state.virtual_dataset = 0;
        state.identity_name = name;
        state.identity_time = header->LastUpdated;
        if (!changed) {
            clear_lists();
            return;
        }
    }
    if (refresh && !state.position_valid) {
        clear_lists();
        return;
    }
    if (state.virtual_dataset) {
        g_pop_warning(nullptr, "%s", "Cannot profile virtual dataset.");
    } else {
        double cx = 0, cy = 0;
        if (cvt_any_coord_to_cell(&a->coordspace, &where, header, &cx, &cy) != 0)
            return;
        state.reader.handle->dshdr = header;
        profile_read_cell(header, containing_cell(cx), containing_cell(cy));
    }
    state.last = where;
    state.position_valid = 1;
}
