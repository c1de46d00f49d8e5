// Hand-written record files (comments, CR LF line ends, mixed case, older forms) read and
// written in the normal form, which then stays byte-identical through further reads and writes.

#include "kestrum/records/dlinkparam.h"
#include "kestrum/records/hardcopy.h"
#include "kestrum/records/header_records.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/records/warp_control.h"
#include "records/dshdr_read_state.h"
#include "records_test_util.h"
#include "test_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

using records_test::error_text;
using records_test::geodetic_space;
using records_test::utm55_space;

namespace {

// Reads a text and writes the record back; "<read N>" when the read fails.
using RoundTrip = std::function<std::string(const std::string &)>;

// Builds the read and write cycle for one record type out of its four functions. All of them must
// have these exact signatures, so functions that take more arguments need a wrapper such as
// read_raster_en.
template <class R>
RoundTrip trip(int (*alloc)(R **), int (*reader)(R *, const char *),
               int (*writer)(R *, const char *), int (*release)(R *)) {
    // The function pointers are captured by value, because the closure is stored in the fixture
    // table and runs long after trip has returned.
    return [=](const std::string &text) {
        R *record = nullptr;
        alloc(&record);
        int rc = records_test::read_text(text, record, reader);
        // A failed read becomes part of the returned text, code and message together, so it shows
        // up in the comparison with the golden file. The message is fetched before the record is
        // released.
        std::string out = rc == 0 ? records_test::write_text(record, writer)
                                  : "<read " + std::to_string(rc) + "> " + error_text();
        release(record);
        return out;
    };
}

// Fixes the third argument, the coordinate space, so that the function fits trip. The writer below
// must get the same space, or the text would be read in one space and written in another.
int read_raster_en(RasterInfo *r, const char *p) {
    return eg_rasterinfo_spec_noalloc(r, p, &utm55_space);
}
int write_raster_en(RasterInfo *r, const char *p) {
    return ep_rasterinfo_spec(r, p, &utm55_space);
}
// The vector record goes through the geodetic space in both directions, unlike the raster record.
int read_vector_ll(VectorInfo *v, const char *p) {
    return eg_vectorinfo_spec_noalloc(v, p, &geodetic_space);
}
int write_vector_ll(VectorInfo *v, const char *p) {
    return ep_vectorinfo_spec(v, p, &geodetic_space);
}
// The FFT reader gets a null third argument here; its writer already has the two-argument form and
// goes into the table unwrapped.
int read_fft(FFTInfo *f, const char *p) {
    return eg_fftinfo_spec_noalloc(f, p, nullptr);
}
// ef_userparams takes a count, and the cycle holds a single record, hence 1.
int free_userparam(UserParameter *p) {
    return ef_userparams(p, 1);
}

struct Fixture {
    const char *name;
    const char *version; // of the enclosing dataset header
    RoundTrip run;
};

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of
// Fixture. It makes failure output show the name instead of the raw bytes of the struct.
void PrintTo(const Fixture &f, std::ostream *os) {
    *os << f.name;
}

class Fixtures : public ::testing::TestWithParam<Fixture> {};

TEST_P(Fixtures, ReadToTheNormalFormWhichIsStable) {
    const Fixture &f = GetParam();
    // The version is not an argument of the readers but is set beforehand through this call, so it
    // must come before f.run. For warp_long_v5 it is "5.0", and the value stays set until the next
    // call.
    KSS_set_dshdr_read_version(f.version);
    const std::string input =
        kestrum_test::read_file(kestrum_test::data_path(std::string("records/") + f.name + ".txt"));
    ASSERT_FALSE(input.empty()) << f.name;
    const std::string golden =
        kestrum_test::read_file(kestrum_test::data_path(std::string("records/") + f.name + ".out"));
    const std::string normal = f.run(input);
    // A mismatch here does not end the test, so stability is still checked when the golden text
    // differs.
    EXPECT_EQ(normal, golden) << f.name;
    // What was written is read as the writer's own version. A default raw space, written with
    // units "natural", reads back with "METERS" and drops the line: the next form is final.
    KSS_set_dshdr_read_version("7.1");
    const std::string again = f.run(normal);
    // Three forms are made in all: normal, again and the one compared here. Comparing again with
    // normal instead would fail for a record whose units line is dropped on the second pass.
    EXPECT_EQ(f.run(again), again) << f.name;
}

// The name serves as the stem of the .txt and .out files and as the test name, so a new row needs
// both files.
const Fixture fixtures[] = {
    {"raster_en_v7", "7.1",
     trip<RasterInfo>(ea_rasterinfo, read_raster_en, write_raster_en, ef_rasterinfo)},
    {"warp_short_ll", "7.1",
     trip<WarpControl>(ea_warp_control, eg_warp_control_noalloc, ep_warp_control, ef_warp_control)},
    {"warp_long_v5", "5.0",
     trip<WarpControl>(ea_warp_control, eg_warp_control_noalloc, ep_warp_control, ef_warp_control)},
    {"coordspace_amg", "7.1",
     trip<CoordSpace>(ea_coordspace, eg_coordspace_noalloc, ep_coordspace, ef_coordspace)},
    {"coordspace_utm", "7.1",
     trip<CoordSpace>(ea_coordspace, eg_coordspace_noalloc, ep_coordspace, ef_coordspace)},
    {"fft_info", "7.1", trip<FFTInfo>(ea_fftinfo, read_fft, ep_fftinfo_spec, ef_fftinfo)},
    {"radar_info", "7.1",
     trip<RadarInfo>(ea_radarinfo, eg_radarinfo_noalloc, ep_radarinfo, ef_radarinfo)},
    {"vector_info", "7.1",
     trip<VectorInfo>(ea_vectorinfo, read_vector_ll, write_vector_ll, ef_vectorinfo)},
    {"user_parameter", "7.1",
     trip<UserParameter>(ea_userparam, eg_userparam_noalloc, ep_userparam, free_userparam)},
    {"hardcopy_info", "7.1",
     trip<Hardcopyinfo>(ea_hardcopyinfo, eg_hardcopyinfo_noalloc, ep_hardcopyinfo,
                        ef_hardcopyinfo)},
    {"cct_config", "7.1",
     trip<CctConfigInfo>(ea_cctconfiginfo, eg_cctconfiginfo_noalloc, ep_cctconfiginfo,
                         ef_cctconfiginfo)},
    {"clip_info", "7.1",
     trip<ClipInfo>(ea_clipinfo, eg_clipinfo_noalloc, ep_clipinfo, ef_clipinfo)},
    {"font_node", "7.1",
     trip<FontNode>(ea_fontnode, eg_fontnode_noalloc, ep_fontnode, ef_fontnode)},
    {"dlink_param", "7.1",
     trip<DlinkParam>(ea_dlinkparam, eg_dlinkparam_noalloc, ep_dlinkparam, ef_dlinkparam)},
    {"band_id", "7.1", trip<BandId>(ea_bandid, eg_bandid_noalloc, ep_bandid, ef_bandid)},
};

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, which limits what a fixture may be called.
INSTANTIATE_TEST_SUITE_P(Records, Fixtures, ::testing::ValuesIn(fixtures),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
