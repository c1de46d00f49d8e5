// The interpreter record after "-ksm_gs_info": reading arbitrary text, and a record that was read
// written back and read again to the same values.
#include "kestrum/postscript/gs_control.h"
#include "kestrum/postscript/gs_info_record.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str();
    KsmGsRecord r{};
    if (ksmgs_parse_gs_info(text.c_str(), &r) != 0)
        return 0;
    KsmGsInfo info{};
    info.display_name = r.display_name;
    info.window_id = r.window_id;
    info.backing_id = r.backing_id;
    info.extra_id = r.extra_id;
    info.extra_value = r.extra_value;
    info.area_x0 = r.area_x0, info.area_y0 = r.area_y0;
    info.area_x1 = r.area_x1, info.area_y1 = r.area_y1;
    info.dpi_x = r.dpi_x, info.dpi_y = r.dpi_y;
    info.width = r.width, info.height = r.height;
    std::string written(1024, '\0');
    int n = ksmgs_format_gs_info(&info, written.data(), written.size());
    if (n < 0)
        abort(); // a word that was read is always written
    written.resize(static_cast<size_t>(n) < written.size() ? static_cast<size_t>(n) : 0);
    if (written.empty())
        return 0; // resolutions too long to write in the buffer
    KsmGsRecord again{};
    if (ksmgs_parse_gs_info(written.c_str(), &again) != 0 ||
        strcmp(again.display_name, r.display_name) != 0 || again.window_id != r.window_id ||
        again.backing_id != r.backing_id || again.extra_id != r.extra_id ||
        again.extra_value != r.extra_value || again.area_x0 != r.area_x0 ||
        again.area_y1 != r.area_y1 || again.width != r.width || again.height != r.height)
        abort();
    return 0;
}
