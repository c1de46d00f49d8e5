#pragma once
// The switches of a filter program through the library's ksm_getopt. The reader keeps its place
// inside a cluster ("-ab") between calls, so a filter that stops early (a usage error) would leave
// the next run in the same process reading a stale cluster: the destructor reads the rest.

#include "kestrum/util/options.h"

#include <cstdlib>

namespace kestrum::hc {

class Switches {
  public:
    Switches(int argc, char **argv, const char *spec) : argc_(argc), argv_(argv), spec_(spec) {
        ksm_optind = 1;
        ksm_opterr = 1;
    }
    ~Switches() {
        ksm_opterr = 0;
        while (ksm_getopt(argc_, argv_, spec_) != -1) {
        }
        ksm_opterr = 1;
    }
    Switches(const Switches &) = delete;
    Switches &operator=(const Switches &) = delete;

    int next() { return ksm_getopt(argc_, argv_, spec_); }
    static char *arg() { return ksm_optarg; }
    // The first argument after the switches.
    static int index() { return ksm_optind; }

  private:
    int argc_;
    char **argv_;
    const char *spec_;
};

// The usage lines of the dither reduction and gamma switches (-D, -R, -G, -B, -g), between the
// colour printers' own lines: it ends with the next line's "\n\t -".
#define HC_DITHER_GAMMA_USAGE                                                                      \
    "\n\t -D <dither reduction coefficient {higher=less dither}> \n\t -R <gamma number for Red, "  \
    "default = 1.0>\n\t -G <gamma number for Green, default = 1.0>\n\t -B <gamma number for "      \
    "Blue, default = 1.0>\n\t -g <gamma number for Red, Green and Blue, default = 1.0>\n\t"        \
    "      * All gamma switches adjust the image's colour-map\n\t      Gamma = 1   => no change"   \
    "\n\t      Gamma > 1   => lighten image\n\t      Gamma < 1   => darken image\n\t -"

// The colour printers' gamma switches: -R, -G and -B set red, green and blue, -g each of them
// still exactly 1.0; a value not above 0 becomes 0.0001. False for any other switch.
inline bool gamma_switch(int c, const char *argument, double gamma[3]) {
    if (c != 'R' && c != 'G' && c != 'B' && c != 'g')
        return false;
    double value = atof(argument);
    if (!(value > 0))
        value = 0.0001;
    if (c == 'g') {
        for (int i = 0; i < 3; ++i)
            if (gamma[i] == 1.0)
                gamma[i] = value;
    } else {
        gamma[c == 'R' ? 0 : c == 'G' ? 1 : 2] = value;
    }
    return true;
}

} // namespace kestrum::hc
