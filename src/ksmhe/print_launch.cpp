// The print launch's command line (see print_launch.h).
#include "print_launch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ksmhe {

namespace {

// Makes a null pointer and an empty string compare equal; building a std::string from null would
// be undefined.
std::string text(const char *s) {
    return s ? s : "";
}

// Results over 511 characters are cut off. The arguments go through C varargs, so their types must
// match the format exactly.
template <class... A> std::string format(const char *f, A... a) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, f, a...);
    return buffer;
}

} // namespace

std::vector<std::string> launch_arguments(const LaunchSettings &s, const Hardcopyinfo &current,
                                          const Hardcopyinfo &read) {
    std::vector<std::string> a{s.program, "-a", s.algorithm, s.native ? "-p" : "-h", s.destination};
    const RGBcolour &b = current.BackGroundColour, &rb = read.BackGroundColour;
    // Compared at full depth but passed as the high byte: 65535 becomes 255.
    if (b.Red != rb.Red || b.Green != rb.Green || b.Blue != rb.Blue) {
        a.emplace_back("-b");
        a.push_back(format("%d,%d,%d", b.Red >> 8, b.Green >> 8, b.Blue >> 8));
    }
    // The working gamma comes from the settings, not from `current`; one changed channel sends all
    // three.
    if (read.gamma.Red != s.gamma_red || read.gamma.Green != s.gamma_green ||
        read.gamma.Blue != s.gamma_blue) {
        a.emplace_back("-G");
        a.push_back(format("%f,%f,%f", s.gamma_red, s.gamma_green, s.gamma_blue));
    }
    if (read.DotsPerInchAcross != current.DotsPerInchAcross ||
        read.DotsPerInchDown != current.DotsPerInchDown) {
        a.emplace_back("-d");
        a.push_back(format("%g,%g", current.DotsPerInchAcross, current.DotsPerInchDown));
    }
    if (read.MaximumDotsAcross != current.MaximumDotsAcross ||
        read.MaximumDotsDown != current.MaximumDotsDown) {
        a.emplace_back("-t");
        a.push_back(format("%d,%d", current.MaximumDotsAcross, current.MaximumDotsDown));
    }
    // A cleared filter is still passed, as an empty argument, so that it overrides the one read. A
    // cleared output program below is not passed at all.
    if (text(current.FilterProgram) != text(read.FilterProgram)) {
        a.emplace_back("-F");
        a.push_back(text(current.FilterProgram));
    }
    if (!text(current.OutputProgram).empty() &&
        text(current.OutputProgram) != text(read.OutputProgram)) {
        a.emplace_back("-O");
        a.push_back(text(current.OutputProgram));
    }
    // Any other mode sends no switch, and the scale is then dropped. Mode 2 at 0.25 gives
    // "2,0.250000".
    if (s.stereo_mode >= 1 && s.stereo_mode <= 3) {
        a.emplace_back("-Z");
        a.push_back(format("%d,%f", s.stereo_mode, static_cast<double>(s.z_scale)));
    }
    if (s.one_cell_one_dot) {
        a.emplace_back("-r");
        // Single page is passed only together with "-r"; on its own it adds nothing here.
        if (s.single_page)
            a.emplace_back("-f");
    }
    // The level is given by repetition: 3 adds three switches, 0 or less adds none.
    for (int i = 0; i < std::min(s.debug, 20); ++i)
        a.emplace_back("-g");
    if (s.landscape)
        a.emplace_back("-L");
    bool width_differs = false;
    if (!s.native) {
        width_differs = s.width != s.page_width;
    } else {
        // The printer's page in inches, such as 2400 dots at 300 dpi for 8; an unset resolution
        // gives 0 instead of a division by zero.
        const double across = current.DotsPerInchAcross > 0
                                  ? current.MaximumDotsAcross / current.DotsPerInchAcross
                                  : 0;
        const double down =
            current.DotsPerInchDown > 0 ? current.MaximumDotsDown / current.DotsPerInchDown : 0;
        width_differs = s.width != across || s.width != down;
    }
    if (width_differs) {
        a.emplace_back("-i");
        // Six significant digits are kept, so 8.1234567 is passed as 8.12346.
        a.push_back(format("%g", s.width));
    }
    if (s.dynamic_compilation)
        a.emplace_back("-C");
    return a;
}

std::string joined_arguments(const std::vector<std::string> &arguments) {
    std::string line;
    // Each word gets a space before it, so the line starts with one. Words are not quoted, so one
    // containing spaces cannot be told from several.
    for (const std::string &word : arguments)
        line = line + " " + word;
    return line;
}

std::string several_pages_question(int pages) {
    // The whole text must fit the buffer of format(), or its closing question would be lost.
    return format("Warning: With the current print settings, your image will be output as a "
                  "series of %d pages.\n\nNOTE: If you want to output your image as a single "
                  "full-sized page, press \"No\" to return to the print window and select the "
                  "\"Fit page to output device\" option.\n\nDo you wish to proceed with the "
                  "current print settings?",
                  pages);
}

} // namespace ksmhe
