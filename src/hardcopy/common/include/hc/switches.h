#pragma once
// The switches of a filter program through the library's ksm_getopt. The reader keeps its place
// inside a cluster ("-ab") between calls, so a filter that stops early (a usage error) would leave
// the next run in the same process reading a stale cluster: the destructor reads the rest.

#include "kestrum/util/options.h"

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

} // namespace kestrum::hc
