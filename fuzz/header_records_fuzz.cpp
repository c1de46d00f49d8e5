// Reads any input as one of the header records, chosen by the input's first word (the block
// keyword), in a coordinate space and with a dataset header version taken from the input's
// length. What reads is written, read back and written again to the same text; nothing may crash
// or leak.
// The seeds are the record fixtures of the tests (tests/data/records).

#include "block_first_word.h"
#include "kestrum/blocktext/block_format.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dlinkparam.h"
#include "kestrum/records/header_records.h"
#include "kestrum/records/msstats.h"
#include "kestrum/records/pagesize.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/records/warp_control.h"
#include "platform/alloc_hook.h"
#include "record_round_trip.h"
#include "records/dshdr_read_state.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Allocations that may fail (a raster's band records, as many as its header claims) are refused
// above a gigabyte, as on a machine without that much memory: the fuzzer takes an allocation
// beyond its own limit for a crash, while the reader's answer to a refusal is what such an input
// should exercise.
void *calloc_up_to_a_gigabyte(size_t count, size_t size) {
    return count > (size_t{1} << 30) / size ? nullptr : std::calloc(count, size);
}

using fuzz_records::exercise;

CoordSpace g_spaces[] = {
    {const_cast<char *>("RAW"), const_cast<char *>("RAW"), 1, const_cast<char *>("METERS"), 0, 1},
    {const_cast<char *>("WGS84"), const_cast<char *>("NUTM55"), 2, const_cast<char *>("natural"), 0,
     1},
    {const_cast<char *>("WGS84"), const_cast<char *>("GEODETIC"), 3, const_cast<char *>("natural"),
     0, 1},
};
const CoordSpace *g_space = &g_spaces[0];

int read_raster(RasterInfo *r, const char *p) {
    return eg_rasterinfo_spec_noalloc(r, p, g_space);
}
int write_raster(RasterInfo *r, const char *p) {
    return ep_rasterinfo_spec(r, p, g_space);
}
int read_vector(VectorInfo *v, const char *p) {
    return eg_vectorinfo_spec_noalloc(v, p, g_space);
}
int write_vector(VectorInfo *v, const char *p) {
    return ep_vectorinfo_spec(v, p, g_space);
}
int read_fft(FFTInfo *f, const char *p) {
    CellInfo *older = nullptr;
    int rc = eg_fftinfo_spec_noalloc(f, p, &older);
    ef_cellinfo(older);
    return rc;
}
int read_region(RegionInfo *r, const char *p) {
    RegionInfo *read = nullptr;
    int rc = eg_regioninfo(&read, p);
    *r = *read;
    safe_free(read);
    return rc;
}
int free_region(RegionInfo *r) {
    return ef_regioninfo(r);
}
int read_stats(Stats *s, const char *p) {
    Stats *read = nullptr;
    int rc = eg_msstats(&read, p);
    *s = *read;
    safe_free(read);
    return rc;
}
int alloc_stats(Stats **s) {
    return ea_msstats(s);
}
int read_page(PageSize *p, const char *path) {
    return eg_pagesize_spec_noalloc(p, path, g_space);
}
int write_page(PageSize *p, const char *path) {
    return ep_pagesize_spec(p, path, g_space);
}
int free_userparam(UserParameter *p) {
    return ef_userparams(p, 1);
}

void dispatch(const std::string &keyword, const std::string &text) {
    auto is = [&](const char *name) { return strcasecmp(keyword.c_str(), name) == 0; };
    if (is("RasterInfo"))
        exercise<RasterInfo>(text, ea_rasterinfo, read_raster, write_raster, ef_rasterinfo);
    else if (is("WarpControl"))
        exercise<WarpControl>(text, ea_warp_control, eg_warp_control_noalloc, ep_warp_control,
                              ef_warp_control);
    else if (is("SensorInfo"))
        exercise<SensorInfo>(text, ea_sensorinfo, eg_sensorinfo_noalloc, ep_sensorinfo,
                             ef_sensorinfo);
    else if (is("RegionInfo"))
        exercise<RegionInfo>(text, ea_regioninfo, read_region, ep_regioninfo, free_region);
    else if (is("Stats"))
        exercise<Stats>(text, alloc_stats, read_stats, ep_msstats, ef_msstats);
    else if (is("FFTInfo"))
        exercise<FFTInfo>(text, ea_fftinfo, read_fft, ep_fftinfo_spec, ef_fftinfo);
    else if (is("VectorInfo"))
        exercise<VectorInfo>(text, ea_vectorinfo, read_vector, write_vector, ef_vectorinfo);
    else if (is("RadarInfo"))
        exercise<RadarInfo>(text, ea_radarinfo, eg_radarinfo_noalloc, ep_radarinfo, ef_radarinfo);
    else if (is("UserParameter"))
        exercise<UserParameter>(text, ea_userparam, eg_userparam_noalloc, ep_userparam,
                                free_userparam);
    else if (is("Ellipsoid"))
        exercise<Ellipsoid>(text, ea_ellipsoid, eg_ellipsoid_noalloc, ep_ellipsoid, ef_ellipsoid);
    else if (is("BandId"))
        exercise<BandId>(text, ea_bandid, eg_bandid_noalloc, ep_bandid, ef_bandid);
    else if (is("CellInfo"))
        exercise<CellInfo>(text, ea_cellinfo, eg_cellinfo_noalloc, ep_cellinfo, ef_cellinfo);
    else if (is("CctConfigInfo"))
        exercise<CctConfigInfo>(text, ea_cctconfiginfo, eg_cctconfiginfo_noalloc, ep_cctconfiginfo,
                                ef_cctconfiginfo);
    else if (is("GivenOrthoInfo"))
        exercise<GivenOrthoInfo>(text, ea_orthoinfo, eg_orthoinfo_spec_noalloc, ep_orthoinfo_spec,
                                 ef_orthoinfo);
    else if (is("PageSize"))
        exercise<PageSize>(text, ea_pagesize, read_page, write_page, ef_pagesize);
    else if (is("MapHints"))
        exercise<MapHints>(text, ea_maphints, eg_maphints_noalloc, ep_maphints, ef_maphints);
    else if (is("MapToMapInfo"))
        exercise<MapToMapInfo>(text, ea_map_to_map_info, eg_map_to_map_info_spec_noalloc,
                               ep_map_to_map_info_spec, ef_map_to_map_info);
    else if (is("DlinkParam"))
        exercise<DlinkParam>(text, ea_dlinkparam, eg_dlinkparam_noalloc, ep_dlinkparam,
                             ef_dlinkparam);
    else
        exercise<CoordSpace>(text, ea_coordspace, eg_coordspace_noalloc, ep_coordspace,
                             ef_coordspace);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kestrum::raw_calloc = &calloc_up_to_a_gigabyte;
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str(); // a memory text ends at its first NUL
    g_space = &g_spaces[size % 3];
    KSS_set_dshdr_read_version(size % 2 ? "5.0" : "7.1");
    // What the writer wrote is of the current version.
    fuzz_records::before_reread = [] { KSS_set_dshdr_read_version("7.1"); };
    dispatch(block_first_word(text), text);
    return 0;
}
