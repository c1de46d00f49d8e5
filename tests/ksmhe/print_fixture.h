#pragma once
// A small three-band picture with its identity RGB algorithm, control files naming the recording
// stand-in filter (tests/tools/hc_record), and runs of the installed ksmhe over them.
#include "test_support.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ksmhe_test {

// Cell value of band b (0 to 2), line l, cell c: 20 to 219.
int picture_value(int band, int line, int cell);

struct RunResult {
    int status = -1;    // exit code
    std::string output; // standard output and error
};

class PrintFixture {
  public:
    // A picture of cells by lines, written into the fixture's directory as pic.kss and pic.alg.
    explicit PrintFixture(int cells = 8, int lines = 6);
    const kestrum_test::TempDir &dir() const { return dir_; }
    std::string file(const std::string &name) const { return dir_.file(name); }
    // A control file in the fixture's directory; its absolute path.
    std::string control_file(const std::string &name, const std::string &filter,
                             const std::string &output, int max_across = 0, int max_down = 0,
                             double dpi = 300.0) const;
    // ksmhe with these words (shell syntax) run in the fixture's directory over the print
    // installation, with `environment` ("NAME=value ...") before it and outside_program_dir()
    // first on the PATH.
    RunResult run(const std::string &words, const std::string &environment = "") const;
    // The process ids that the recording filter logged in a log file ("start PID ...").
    static std::vector<int> logged_pids(const std::string &log);
    // True when the process exists and is not a zombie.
    static bool alive(int pid);

    int cells, lines;

  private:
    // In the system's temporary directory, whatever the tree's path: a control file's programs
    // are command lines split at blanks, and the tests name the fixture's files in them.
    kestrum_test::TempDir dir_{"/tmp"};
};

// An installation of links to the test installation (KESTRUM as the process found it) whose
// KSMBIN holds the recording filter as "hc_record", and whose list of hardcopy programs adds it
// and "hc_on_path" to the shipped ones; made once per process.
std::string print_installation();
// A directory on the PATH of every run, outside KSMBIN, holding the recording filter as
// "hc_on_path": no control file may start it.
std::string outside_program_dir();

// The stream a recording filter saved: header and pixels.
struct Stream {
    int32_t across = 0, down = 0;
    std::vector<uint32_t> pixels;
    bool ok = false;
};
Stream read_stream(const std::string &path);

} // namespace ksmhe_test
