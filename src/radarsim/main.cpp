// radarsim: SAR image simulation from an elevation model. The command line and the refusals are
// the front end's contract; the four simulation algorithms it names are not provided.

#include "radar_gui.h"
#include "radar_program.h"

#include "kestrum/platform/console.h"
#include "ksmguig/vcomm.h"

#include <cstdlib>

namespace {

struct SimSettings {
    int type = 2;
    double azimuth = 270, elevation = 20, z_scale = 1;
};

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
    g_vcomm_fprintf(ksm_ReturnStdErr(), "radarsim: %s is not available\n", kAlgorithms[s.type]);
    return 1;
}
