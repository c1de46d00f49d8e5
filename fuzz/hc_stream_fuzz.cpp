// Feeds arbitrary hardcopy raster streams (headers and lines of any size) to every stream filter:
// the first byte picks the filter and its switches, the rest is the stream. Files the filters
// write go to a directory of this process's own; their standard output is thrown away. Every
// filter checks the sizes against its limits before it allocates; the rotation has none (the
// core's rotation sizes its tile table by the picture), so it gets pictures of at most 4096 x
// 4096 dots here.
#include "hc_bmp.h"
#include "hc_bsqtemp.h"
#include "hc_bwps.h"
#include "hc_cmyksep.h"
#include "hc_cmyksep2.h"
#include "hc_colorps.h"
#include "hc_control.h"
#include "hc_ct2t.h"
#include "hc_dyesub.h"
#include "hc_eps.h"
#include "hc_eps3.h"
#include "hc_epssep.h"
#include "hc_escprint.h"
#include "hc_filmrec.h"
#include "hc_filmrec2.h"
#include "hc_filmrec_bw.h"
#include "hc_mediaprint.h"
#include "hc_pcl.h"
#include "hc_pcldither.h"
#include "hc_pclsep.h"
#include "hc_pclthresh.h"
#include "hc_pgmps.h"
#include "hc_ppm.h"
#include "hc_print3.h"
#include "hc_print4.h"
#include "hc_rgbsep.h"
#include "hc_rotate.h"
#include "hc_rtl.h"
#include "hc_rtl_dither.h"
#include "hc_rtl_old.h"
#include "hc_tiff.h"
#include "hc_todataset.h"
#include "scratch_directory.h"
#include "spool_folders.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace hc = kestrum::hc;

namespace {

struct Case {
    int (*fn)(int, char **, const hc::Io &);
    std::vector<std::string> args; // argv[0] first; "@" is replaced by the output directory
};

// Removed at exit; never destroyed before that.
const std::string &out_dir() {
    return fuzz_files::scratch_directory("hc_stream_fuzz");
}

const std::vector<Case> &cases() {
    static const std::vector<Case> c = {
        {hc::hc_ppm_main, {"hc_ppm"}},
        {hc::hc_ppm_main, {"hc_ppm", "-a"}},
        {hc::hc_bmp_main, {"hc_bmp", "@/p.bmp"}},
        {hc::hc_tiff_main, {"hc_tiff", "-c", "5", "@/p.tif"}},
        {hc::hc_tiff_main, {"hc_tiff", "-d", "8", "-c", "9", "@/p.tif"}},
        {hc::hc_tiff_main, {"hc_tiff", "-d", "32", "@/p.tif"}},
        {hc::hc_print4_main, {"hc_print4"}},
        {hc::hc_print3_main, {"hc_print3", "300"}},
        {hc::hc_eps_main, {"hc_eps", "72", "0", "0"}},
        {hc::hc_bwps_main, {"hc_bwps", "72", "0", "0"}},
        {hc::hc_colorps_main, {"hc_colorps", "-c", "-s", "A4"}},
        {hc::hc_colorps_main, {"hc_colorps", "-g", "-o", "@/c.eps", "-d", "72", "9", "9"}},
        {hc::hc_eps3_main, {"hc_eps3", "-d", "300", "100", "100"}},
        {hc::hc_epssep_main, {"hc_epssep", "-o", "@", "-s", "85"}},
        {hc::hc_pgmps_main, {"hc_pgmps"}},
        {hc::hc_rgbsep_main, {"hc_rgbsep", "-t", "@"}},
        {hc::hc_cmyksep_main, {"hc_cmyksep", "-p", "@/s", "-r", "3"}},
        {hc::hc_cmyksep2_main, {"hc_cmyksep2", "@/s"}},
        {hc::hc_bsqtemp_main, {"hc_bsqtemp"}},
        {hc::hc_todataset_main, {"hc_todataset", "@/out"}},
        {hc::hc_dyesub_main, {"hc_dyesub"}},
        {hc::hc_control_main, {"hc_control", "20"}},
        {hc::hc_rotate_main, {"hc_rotate", "-s", "16"}},
        {hc::hc_filmrec_main, {"hc_filmrec", "-f", "geoscan"}},
        {hc::hc_filmrec_bw_main, {"hc_filmrec_bw", "-t", "title"}},
        {hc::hc_filmrec2_main, {"hc_filmrec2", "-s", "4"}},
        {hc::hc_mediaprint_main, {"hc_mediaprint", "-m", "SA4"}},
        {hc::hc_ct2t_main, {"hc_ct2t", "@/tape", "300"}},
        {hc::hc_rtl_main, {"hc_rtl", "-c", "5"}},
        {hc::hc_rtl_old_main, {"hc_rtl_old", "-c", "5", "-P", "40", "-S", "2"}},
        {hc::hc_rtl_dither_main, {"hc_rtl_dither", "-p", "5", "-h"}},
        {hc::hc_escprint_main, {"hc_escprint", "-D", "20", "-V"}},
        {hc::hc_escprint3_main, {"hc_escprint3", "-g", "0.5"}},
        {hc::hc_escprint2_main, {"hc_escprint2"}},
        {hc::hc_print5_main, {"hc_print5"}},
        {hc::hc_pcl_main, {"hc_pcl"}},
        {hc::hc_plotter_main, {"hc_plotter", "20", "7"}},
        {hc::hc_pcldither_main, {"hc_pcldither", "-p", "3", "-D"}},
        {hc::hc_pclthresh_main, {"hc_pclthresh", "-P", "20", "-S", "2", "-V"}},
        {hc::hc_pclthresh2_main, {"hc_pclthresh2", "-D", "8"}},
        {hc::hc_pclsep_main, {"hc_pclsep", "-c", "-b", "0.3"}},
    };
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // hc_bsqtemp spools in the user's folder on the roomiest of /tmp, /usr/tmp and KSMTMP, which
    // it makes when missing: the run takes away (when empty) those it made or changed.
    kestrum_test::remove_spool_folders_at_exit();
    if (size < 1)
        return 0;
    const Case &c = cases()[data[0] % cases().size()];
    if (c.fn == hc::hc_rotate_main && size >= 9) {
        int32_t dots[2];
        memcpy(dots, data + 1, 8);
        if (dots[0] > 4096 || dots[1] > 4096)
            return 0;
    }
    const int in = memfd_create("hc_stream", 0);
    const int out = open("/dev/null", O_WRONLY);
    FILE *err = fopen("/dev/null", "w");
    if (in < 0 || out < 0 || !err)
        abort();
    if (write(in, data + 1, size - 1) != static_cast<ssize_t>(size - 1))
        abort();
    lseek(in, 0, SEEK_SET);
    std::vector<std::string> args = c.args;
    for (auto &a : args)
        if (a.find('@') != std::string::npos)
            a.replace(a.find('@'), 1, out_dir());
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    hc::Io io;
    io.in = in;
    io.out = out;
    io.err = err;
    io.name = argv[0];
    const int status = c.fn(static_cast<int>(args.size()), argv.data(), io);
    if (status < 0 || status > 10)
        __builtin_trap();
    fclose(err);
    close(out);
    close(in);
    return 0;
}
