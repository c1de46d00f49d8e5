// The Geoposition dialog's fields as a user types them, into a window over UTM zone 55: each
// segment of the input (separated by NUL) is a field number (its first byte) and the text typed
// into it. Whatever is typed, the working corners stay finite numbers.
#include "current_window.h"
#include "geoposition.h"
#include "records.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct Window {
    Algorithm *alg = nullptr;
    Stream *layer = nullptr;
    CanvasStruct canvas{};
    DestStruct dest{};
    DeviceStruct device{};
};

void set_space(CoordSpace &cs, const char *projection) {
    safe_free(cs.datum);
    safe_free(cs.projection);
    safe_free(cs.units);
    cs.datum = strsave("WGS84");
    cs.projection = strsave(projection);
    cs.units = strsave("natural");
    cs.coordinate_type = CoordSys_EN;
    cs.unit_factor = 1.0;
}

Window &window() {
    static Window *w = [] {
        auto *w = new Window;
        ea_algorithm(&w->alg);
        set_space(w->alg->coordspace, "NUTM55");
        DatasetHeader *h = nullptr;
        df_raster_dshdr(&h, "layer", 80, 40, 1, CellType_Unsigned8BitInteger);
        set_space(h->coordspace, "NUTM55");
        h->rasterinfo.cellinfo.Xdimension = h->rasterinfo.cellinfo.Ydimension = 10;
        h->rasterinfo.RegistrationCoord = {500000, 6000000, 0};
        ea_stream(&w->layer);
        w->layer->Type = Stream_Pseudo;
        w->layer->dshdr = h;
        w->alg->current_layer = w->layer;
        w->canvas.width = 400;
        w->canvas.height = 200;
        w->dest.canvas = &w->canvas;
        w->dest.algorithm = w->alg;
        w->device.first_dest = &w->dest;
        w->device.screen_width = 1920;
        w->device.screen_height = 1080;
        device_list = current_device = &w->device;
        current_dest = &w->dest;
        return w;
    }();
    return *w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Window &w = window();
    w.alg->TopLeftCorner = {500000, 6000000, 0};
    w.alg->BottomRightCorner = {500800, 5999600, 0};
    geoposition_refresh();
    const std::string input(reinterpret_cast<const char *>(data), size);
    size_t start = 0;
    while (start < input.size()) {
        size_t end = input.find('\0', start);
        if (end == std::string::npos)
            end = input.size();
        if (end > start) {
            const int field = 35 + static_cast<unsigned char>(input[start]) % 27;
            const std::string text =
                input.substr(start + 1, std::min<size_t>(end - start - 1, 255));
            geoposition_parse_field(field, text.c_str());
        }
        start = end + 1;
    }
    Dscoord tl{}, br{};
    geoposition_working_corners(&tl, &br);
    if (!std::isfinite(tl.x) || !std::isfinite(tl.y) || !std::isfinite(br.x) ||
        !std::isfinite(br.y))
        abort();
    return 0;
}
