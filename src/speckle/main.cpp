// speckle: speckle noise reduction of a radar image. The command line and the refusals are the
// front end's contract; the eight filters it names are not provided.

#include "radar_gui.h"
#include "radar_program.h"

#include "kestrum/platform/console.h"
#include "ksmguig/vcomm.h"

#include <cstdlib>

namespace {

struct SpeckleSettings {
    int filter = 1;
    int size = 3;
    double parameter = 1.0;
};

const char *const kFilters[] = {"Frost",
                                "Lee",
                                "K-Nearest Neighbour Lee",
                                "Symetric Nearest Neighbour Lee",
                                "Weighting",
                                "K-Nearest Neighbour Weighting",
                                "Symmetric Nearest Neighbour Weighting",
                                "Sigma (Single Look Image Only)"};

bool take_switch(void *state, int option, const char *argument) {
    auto &s = *static_cast<SpeckleSettings *>(state);
    switch (option) {
    case 'f':
        s.filter = std::atoi(argument);
        return true;
    case 's':
        s.size = std::atoi(argument);
        return true;
    case 'p':
        s.parameter = std::atof(argument);
        return true;
    default:
        return false;
    }
}

} // namespace

int main(int argc, char **argv) {
    radar_program_start();
    SpeckleSettings s;
    RadarCommandLine line;
    if (!radar_parse_command_line("speckle", argc, argv, "dxf:s:p:X:", take_switch, &s, line))
        return 1;
    if (s.filter < 1 || s.filter > 8) {
        g_vcomm_fprintf(ksm_ReturnStdErr(), "Invalid filter type: %d\n", s.filter);
        return 1;
    }
    if (line.dialog)
        return radar_front_end_main(argc, argv, speckle_create_dialog);
    g_vcomm_fprintf(ksm_ReturnStdErr(), "speckle: %s is not available\n", kFilters[s.filter - 1]);
    return 1;
}
