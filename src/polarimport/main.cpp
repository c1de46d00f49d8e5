// polarimport: an image synthesised from a polarimetric file: the power received with one
// polarisation from a transmitted other, its radar cross-section, or the total power. One IEEE4
// band of the input's size and georeferencing.

#include "polarimport.h"
#include "radar_gui.h"
#include "radar_lib.h"
#include "radar_program.h"

#include "kestrum/platform/console.h"
#include "kestrum/records/dshdr.h"
#include "ksmguig/vcomm.h"

#include <cstdlib>

namespace {

bool take_switch(void *state, int option, const char *argument) {
    auto &s = *static_cast<PolarSettings *>(state);
    switch (option) {
    case 'g':
        s.type = std::atoi(argument);
        return true;
    case 'e':
        s.transmit_ellipticity = std::atof(argument);
        return true;
    case 'o':
        s.transmit_orientation = std::atof(argument);
        return true;
    case 'E':
        s.receive_ellipticity = std::atof(argument);
        return true;
    case 'O':
        s.receive_orientation = std::atof(argument);
        return true;
    default:
        return false;
    }
}

} // namespace

int main(int argc, char **argv) {
    radar_program_start();
    PolarSettings s;
    RadarCommandLine line;
    if (!radar_parse_command_line("polarimport", argc, argv, "dxX:g:e:o:E:O:", take_switch, &s,
                                  line))
        return 1;
    if (s.type < 1 || s.type > 3) {
        g_vcomm_fprintf(ksm_ReturnStdErr(), "Invalid generate type: %d\n", s.type);
        return 1;
    }
    if (line.dialog)
        return radar_front_end_main(argc, argv, polarimport_create_dialog);
    return polarimport_run(s, line.input, line.output) == 0 ? 0 : 1;
}
