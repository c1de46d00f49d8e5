// radarsim: SAR image simulation from an elevation model into one IEEE4 band of backscatter
// (sigma0 as a ratio) of the model's size. The generic and JPL algorithms are refused: no
// published law is known by those names.

#include "radar_gui.h"
#include "radar_lib.h"
#include "radar_program.h"
#include "simulate.h"

#include "kestrum/platform/console.h"
#include "kestrum/records/rasterinfo.h"
#include "ksmguig/vcomm.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// By the code after -t.
const char *const kAlgorithms[] = {"Generic Algorithm", "JPL Algorithm", "Magellan Algorithm",
                                   "Lambertian Algorithm"};

bool take_switch(void *state, int option, const char *argument) {
    auto &s = *static_cast<SimSettings *>(state);
    switch (option) {
    case 't':
        s.type = std::atoi(argument);
        return true;
    case 'a':
        s.azimuth = std::atof(argument);
        return true;
    case 'e':
        s.elevation = std::atof(argument);
        return true;
    case 'z':
        s.z_scale = std::atof(argument);
        return true;
    default:
        return false;
    }
}

int simulate(void *state, const RasterInfo &r, const double *heights, const unsigned char *is_null,
             double *sigma0) {
    const auto &s = *static_cast<SimSettings *>(state);
    const double dx = r.cellinfo.Xdimension, dy = r.cellinfo.Ydimension;
    if (!(dx > 0) || !(dy > 0) || !std::isfinite(dx) || !std::isfinite(dy)) {
        g_vcomm_fprintf(ksm_ReturnStdErr(), "The input dataset's cell size is not valid\n");
        return 1;
    }
    radarsim_simulate(s, heights, is_null, r.NrOfCellsPerLine, r.NrOfLines, dx, dy, sigma0,
                      radar_report_line);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    radar_program_start();
    SimSettings s;
    RadarCommandLine line;
    if (!radar_parse_command_line("radarsim", argc, argv, "dxX:t:a:e:z:", take_switch, &s, line))
        return 1;
    if (s.type < 0 || s.type > 3) {
        g_vcomm_fprintf(ksm_ReturnStdErr(), "Invalid algorithm type: %d\n", s.type);
        return 1;
    }
    if (line.dialog)
        return radar_front_end_main(argc, argv, radarsim_create_dialog);
    if (!radarsim_algorithm_built(s.type)) {
        g_vcomm_fprintf(ksm_ReturnStdErr(), "radarsim: %s is not available\n", kAlgorithms[s.type]);
        return 1;
    }
    // The output is backscatter, not the model's heights: its own description and band name.
    const std::string description = std::string("SAR image simulated from ") +
                                    (line.input ? line.input : "") + " (" + kAlgorithms[s.type] +
                                    ")";
    radar_set_output_texts(description.c_str(), "backscatter (sigma0)");
    return radar_band_to_ieee4(line, simulate, &s);
}
