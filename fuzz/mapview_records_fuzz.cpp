// MapView grids: the header records, then the values of every data record, as imp_mapview reads
// them.
#include "import_fuzz.h"

#include "mapview_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kestrum::imp;
    import_fuzz::Stream in(data, size);
    if (!in.get())
        return 0;
    MapviewHeader header;
    int bad = 0;
    (void)read_mapview_header(in.get(), &header, &bad);
    (void)mapview_z_units(header.z_units);
    MapviewValues values(in.get());
    float v = 0;
    while (values.next(&v)) {
    }
    return 0;
}
