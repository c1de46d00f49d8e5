// The radar programs' shared command line, usage line and kill-request watcher.

#include "radar_program.h"

#include "radar/radar.h"
#include "radar_cells.h"
#include "radar_lib.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/process.h"
#include "kestrum/platform/replaced_files.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/util/options.h"
#include "ksmguig/status.h"
#include "ksmguig/vcomm.h"

#include <vector>

namespace {

// A kill request ends the run at once: the front end reports the abort, the files being written
// beside the output go and the old output stays as it was.
void on_kill_request(int) {
    kestrum::end_replacements();
    kestrum::end_replaced_files();
    ksm_kill_current_process(15);
}

struct BandPass {
    RadarBandFn band;
    void *state;
};

int band_pass(void *arg, DatasetHeader *in, DatasetHeader *, void *in_data, void *out_data,
              const char *) {
    const auto &pass = *static_cast<BandPass *>(arg);
    const RasterInfo &r = in->rasterinfo;
    const int64_t n = static_cast<int64_t>(r.NrOfCellsPerLine) * r.NrOfLines;
    if (celltypesize(r.CellType) <= 0) {
        g_vcomm_fprintf(ksm_ReturnStdErr(), "Input dataset is wrong type (%s)\n",
                        radar_celltype_name(r.CellType));
        return 1;
    }
    std::vector<double> values(static_cast<size_t>(n));
    std::vector<unsigned char> is_null(static_cast<size_t>(n));
    radar_read_band(in, in_data, values.data(), is_null.data());
    std::vector<double> result = values;
    if (pass.band(pass.state, r, values.data(), is_null.data(), result.data()) != 0)
        return 1;
    auto *out = static_cast<float *>(out_data);
    for (int64_t i = 0; i < n; ++i)
        out[i] = static_cast<float>(result[static_cast<size_t>(i)]);
    return 0;
}

} // namespace

void radar_report_line(int64_t line, int64_t lines) {
    g_status_update_gauge(static_cast<int>((line + 1) * 99 / lines));
}

int radar_band_to_ieee4(const RadarCommandLine &line, RadarBandFn band, void *state) {
    BandPass pass{band, state};
    return radar_disk_to_disk(band_pass, &pass, line.input, 0, line.output, CellType_IEEE4ByteReal,
                              1) == 0
               ? 0
               : 1;
}

void radar_program_start() {
    ksm_signal(15, on_kill_request);
    g_vcomm_init();
    // Framed messages only for a front end's channel (-X); plain text on a terminal.
    g_vcomm_set_framed(0);
}

void radar_usage(const char *program) {
    g_vcomm_fprintf(ksm_ReturnStdErr(), "Usage: %s switches idir%ciname odir%coname\n", program,
                    '/', '/');
}

bool radar_parse_command_line(const char *program, int argc, char **argv, const char *options,
                              RadarSwitchFn take, void *state, RadarCommandLine &line) {
    line.program = program;
    ksm_optind = 1;
    ksm_opterr = 0;
    bool ok = true;
    for (int c; (c = ksm_getopt(argc, argv, options)) != -1;) {
        switch (c) {
        case 'd':
            radar_debug = 1;
            break;
        case 'x':
            line.dialog = true;
            break;
        case 'X':
            line.port = ksm_optarg ? ksm_optarg : "";
            g_vcomm_set_framed(1);
            break;
        case '?':
            ok = false;
            break;
        default:
            if (!take(state, c, ksm_optarg ? ksm_optarg : ""))
                ok = false;
            break;
        }
    }
    const int names = argc - ksm_optind;
    if (ok && names == 2) {
        line.input = argv[ksm_optind];
        line.output = argv[ksm_optind + 1];
    } else if (!(ok && line.dialog && names == 0)) {
        ok = false;
    }
    if (!ok)
        radar_usage(line.program);
    return ok;
}
