#pragma once
// The print window's launch without the window: the engine's command line for the child that
// prints, from the settings that differ from the control file (or the printer's set-up) as it was
// read, the debug line that shows it, and the question asked before a print of several pages.

#include "kestrum/records/hardcopy.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ksmhe {

struct LaunchSettings {
    std::string program;   // the engine's own name (progname)
    std::string algorithm; // the algorithm path
    bool native = false;   // a system printer: "-p" and its name, else "-h" and the control file
    std::string destination;
    double gamma_red = 1, gamma_green = 1, gamma_blue = 1; // the working gamma
    int32_t stereo_mode = 0;                               // 0 none, 1 to 3
    float z_scale = 0.25f;
    bool one_cell_one_dot = false, single_page = false;
    int debug = 0;
    bool landscape = false;
    double width = 0;      // the output width in inches
    double page_width = 0; // the algorithm's page width (control-file printing)
    bool dynamic_compilation = false;
};

// The argument list, without the channel's "-X" and name (the channel puts them first): the
// program, "-a" and the algorithm, the destination, then each switch whose setting differs from
// `read` (the control file or printer set-up as read) in `current` (the record being printed
// to). Debug levels passed on are bounded at 20.
std::vector<std::string> launch_arguments(const LaunchSettings &s, const Hardcopyinfo &current,
                                          const Hardcopyinfo &read);
// The debug line of the arguments: each appended with "%s %s" to the line so far.
std::string joined_arguments(const std::vector<std::string> &arguments);
// The question before a print of `pages` pages.
std::string several_pages_question(int pages);

} // namespace ksmhe
