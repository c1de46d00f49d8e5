// Feeds arbitrary dBASE files to the dBASE field reader of the coverage layer.
#include "kestrum/arcinfo/aio.h"
#include "kestrum/arcinfo/arc_cover.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Presents the input bytes as a zeroed ArcCoverFile held in memory, takes the record and field
// counts from it, then reads fields as strings by numbers starting at 1.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ArcCoverFile f;
    memset(&f, 0, sizeof f);
    f.data = data;
    f.data_size = static_cast<int64_t>(size);
    int32_t records = 0, fields = 0;
    if (ksmarc_get_dbf_file_info(&f, &records, &fields) != 0)
        return 0;
    // The counts come from the input, so the caps bound a run to 64 * 16 = 1024 field reads.
    for (int n = 1; n <= records && n <= 64; ++n)
        for (int m = 1; m <= fields && m <= 16; ++m) {
            char *text = nullptr;
            if (ksmarc_dbf_get_string_field(&f, n, m, &text) == 0)
                aio_safe_free(text);
        }
    return 0;
}
