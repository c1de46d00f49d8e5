// Reads any input as one of the records of look-up tables, transforms and histograms, kernels,
// the configuration file and the display, 3-D view and digitizer files, chosen by the input's
// first word (the block keyword). What reads is written, read back and written again; nothing
// may crash or leak. The seeds are the installation's tables, kernels and configuration and
// small texts of the other records.

#include "block_first_word.h"
#include "kestrum/records/config.h"
#include "kestrum/records/d3info.h"
#include "kestrum/records/digitizer.h"
#include "kestrum/records/kernel.h"
#include "kestrum/records/lut.h"
#include "kestrum/records/transform.h"
#include "record_round_trip.h"

#include <cstdint>
#include <string>
#include <strings.h>

namespace {

using fuzz_records::exercise;

int write_histlist(Histogram *h, const char *path) {
    return ep_histlist(h, path);
}
int free_histlist(Histogram *h) {
    ef_histlist(h);
    return 0;
}

void dispatch(const std::string &keyword, const std::string &text) {
    auto is = [&](const char *name) { return strcasecmp(keyword.c_str(), name) == 0; };
    if (is("LookUpTable"))
        exercise<LookUpTable>(text, eg_lut, ep_lut, ef_lut);
    else if (is("Transform"))
        exercise<Transform>(text, eg_transform, ep_transform, ef_transform);
    else if (is("HistogramList"))
        exercise<Histogram>(text, eg_histlist, write_histlist, free_histlist);
    else if (is("Histogram"))
        exercise<Histogram>(text, eg_histogram, ep_histogram, ef_histogram);
    else if (is("LinearDef"))
        exercise<LinearDef>(text, eg_lineardef, ep_lineardef, ef_lineardef);
    else if (is("Kernel"))
        exercise<Kernel>(text, eg_kernel, ep_kernel, ef_kernel);
    else if (is("KSMConfig"))
        exercise<KSMConfig>(text, eg_config, ep_config, ef_config);
    else if (is("ThreeDInfo"))
        exercise<ThreeDInfo>(text, eg_d3info, ep_d3info, ef_d3info);
    else if (is("DigConfigInfo"))
        exercise<DigConfigInfo>(text, eg_digconfiginfo, ep_digconfiginfo, ef_digconfiginfo);
    else if (is("DigTypeInfo"))
        exercise<DigTypeInfo>(text, eg_digtypeinfo, ep_digtypeinfo, ef_digtypeinfo);
    else if (is("DigSessionInfo"))
        exercise<DigSessionInfo>(text, eg_digsessioninfo, ep_digsessioninfo, ef_digsessioninfo);
    else if (is("DisplayDef"))
        exercise<DisplayDef>(text, eg_displaydef, ep_displaydef, ef_displaydef);
    else if (is("DisplayInfo"))
        exercise<DisplayInfo>(text, eg_displayinfo, ep_displayinfo, ef_displayinfo);
    else
        exercise<ScreenDef>(text, eg_screendef, ep_screendef, ef_screendef);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str(); // a memory text ends at its first NUL
    // Odd-length inputs carry the run-time members (transform and histogram ids) too.
    read_transients = write_transients = static_cast<int>(size % 2);
    dispatch(block_first_word(text), text);
    read_transients = write_transients = 0;
    return 0;
}
