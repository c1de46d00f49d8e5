// USGS DEMs: the A record and its extent, then the profiles read in fixed fields and, when
// their numbers do not match, again as blank-separated words.
#include "import_fuzz.h"

#include "dem_reader.h"
#include "import_common.h"

namespace {

struct Quiet : kestrum::imp::DemProfileSink {
    void message(const char *) override {}
    void progress(int) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    import_fuzz::Stream in(data, size);
    if (!in.get())
        return 0;
    kestrum::imp::DemStream stream(in.get());
    kestrum::imp::DemHeader h;
    if (!kestrum::imp::read_dem_header(stream, &h) || !import_fuzz::small_enough(h.lines, h.cells))
        return 0;
    stream.next_record();
    const long start = std::ftell(in.get());
    kestrum::imp::GridImage grid;
    if (!grid.allocate(static_cast<int32_t>(h.lines), static_cast<int32_t>(h.cells), 2,
                       &kestrum::imp::kDemNull))
        return 0;
    Quiet sink;
    sink.debug = 2;
    if (kestrum::imp::read_dem_profiles(stream, h, &grid, &sink) == 1) {
        stream.set_line_feeds();
        stream.clear();
        std::fseek(in.get(), start, SEEK_SET);
        kestrum::imp::read_dem_profiles(stream, h, &grid, &sink);
    }
    return 0;
}
