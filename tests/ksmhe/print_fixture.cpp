/*
 * Builds the inputs for print tests, runs the program over them and reads back what the recording
 * filter left behind. The constructor writes a picture and its algorithm into the fixture's
 * temporary directory, and control_file adds control files beside them. run starts a shell there
 * with KESTRUM and PATH pointing into a linked installation, which its first use creates and later
 * runs share. Afterwards logged_pids and alive tell which filter processes were started and still
 * exist, and read_stream loads a saved stream, whose pixels tests can hold against picture_value.
 */
#include "print_fixture.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace ksmhe_test {

int picture_value(int band, int line, int cell) {
    return 20 + (band * 53 + line * 17 + cell * 7 + line * cell) % 200;
}

// The bytes run line by line, and within a line band by band: all cells of band 0, then band 1,
// then band 2. The default 8 by 6 picture thus has 144 bytes. dir_ is already constructed when the
// body starts, so file() can be used here.
PrintFixture::PrintFixture(int c, int l) : cells(c), lines(l) {
    std::string data;
    for (int y = 0; y < lines; ++y)
        for (int b = 0; b < 3; ++b)
            for (int x = 0; x < cells; ++x)
                data += static_cast<char>(picture_value(b, y, x));
    kestrum_test::write_file(file("pic"), data);
    const std::string space =
        "\tCoordinateSpace Begin\n\t\tDatum\t\t= \"WGS84\"\n\t\tProjection\t= "
        "\"SUTM55\"\n\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n";
    char text[2048];
    std::snprintf(text, sizeof text,
                  "DatasetHeader Begin\n\tVersion\t\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
                  "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n%s\tRasterInfo Begin\n"
                  "\t\tCellType\t= Unsigned8BitInteger\n\t\tCellInfo Begin\n\t\t\tXdimension\t= "
                  "10\n\t\t\tYdimension\t= 10\n\t\tCellInfo End\n\t\tNrOfLines\t= %d\n"
                  "\t\tNrOfCellsPerLine\t= %d\n\t\tRegistrationCoord Begin\n\t\t\tEastings\t= "
                  "320000\n\t\t\tNorthings\t= 5900000\n\t\tRegistrationCoord End\n"
                  "\t\tNrOfBands\t= 3\n\tRasterInfo End\nDatasetHeader End\n",
                  space.c_str(), lines, cells);
    // This must be written before the algorithm is formatted, because text is used again for it.
    kestrum_test::write_file(file("pic.kss"), text);
    std::string layers;
    const char *types[3] = {"Red", "Green", "Blue"};
    // BandNumber counts from 1 while picture_value counts from 0, so Red reads band 1, which holds
    // picture_value(0, line, cell).
    for (int b = 0; b < 3; ++b)
        layers +=
            std::string("\t\tStream Begin\n\t\t\tType\t\t= ") + types[b] +
            "\n\t\t\tDataset\t\t= \"pic.kss\"\n\t\t\tStreamInput Begin\n"
            "\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n\t\t\tFormula Begin\n"
            "\t\t\t\tFormula\t\t= \"I1\"\n\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n"
            "\t\t\t\t\tBandNumber\t= " +
            std::to_string(b + 1) + "\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n\t\tStream End\n";
    // The corners follow from cells of 10 by 10: 8 cells and 6 lines end at easting 320080 and
    // northing 5899940. Northings fall as the line number grows.
    std::snprintf(text, sizeof text,
                  "Algorithm Begin\n\tVersion\t\t= \"7.1\"\n%s\tTopLeftCorner Begin\n"
                  "\t\tEastings\t= 320000\n\t\tNorthings\t= 5900000\n\tTopLeftCorner End\n"
                  "\tBottomRightCorner Begin\n\t\tEastings\t= %d\n\t\tNorthings\t= %d\n"
                  "\tBottomRightCorner End\n\tSuperSampling\t= NearestNeighbour\n"
                  "\tOutputWidth\t= %d\n\tNullValue\t= -9999\n\tSurface Begin\n"
                  "\t\tName\t\t= \"pic\"\n\t\tColorMode\t= RGB\n",
                  space.c_str(), 320000 + 10 * cells, 5900000 - 10 * lines, cells);
    kestrum_test::write_file(file("pic.alg"),
                             std::string(text) + layers + "\tSurface End\nAlgorithm End\n");
}

// The name serves both as the Name entry and as the file name, so two calls with one name refer to
// the same path. One dpi value is written for both directions. The texts go between quotes
// unescaped, so they must not contain a double quote.
std::string PrintFixture::control_file(const std::string &name, const std::string &filter,
                                       const std::string &output, int max_across, int max_down,
                                       double dpi) const {
    char text[4096];
    std::snprintf(text, sizeof text,
                  "Hardcopyinfo Begin\n\tName\t\t= \"%s\"\n\tDotsPerInchAcross\t= %g\n"
                  "\tDotsPerInchDown\t= %g\n\tMaximumDotsAcross\t= %d\n\tMaximumDotsDown\t= %d\n"
                  "\tFilterProgram\t= \"%s\"\n\tOutputProgram\t= \"%s\"\nHardcopyinfo End\n",
                  name.c_str(), dpi, dpi, max_across, max_down, filter.c_str(), output.c_str());
    const std::string path = file(name + ".hc");
    kestrum_test::write_file(path, text);
    return path;
}

// The static initialisers run once, in this order, and root depends on the two before it. dir is
// static too, so the directory outlives every fixture that uses it.
std::string print_installation() {
    static const std::string original = getenv("KESTRUM") ? getenv("KESTRUM") : "";
    static kestrum_test::TempDir dir;
    static const std::string root = [] {
        const std::string inst = dir.file("inst");
        // cp -s makes links instead of copies and needs an absolute source path when it links into
        // another directory, so KESTRUM has to be absolute.
        kestrum_test::checked_command_output("cp -as " + kestrum_test::shell_quote(original) + " " +
                                             kestrum_test::shell_quote(inst));
        const std::string recorder = std::string(HC_RECORD_DIR) + "/hc_record";
        kestrum_test::checked_command_output(
            "ln -s " + kestrum_test::shell_quote(recorder) + " " +
            kestrum_test::shell_quote(inst + "/bin/linux/hc_record") + " && mkdir " +
            kestrum_test::shell_quote(dir.file("path")) + " && ln -s " +
            kestrum_test::shell_quote(recorder) + " " +
            kestrum_test::shell_quote(dir.file("path/hc_on_path")));
        // Both are hardcopy programs of this installation; hc_on_path is only not in KSMBIN.
        const std::string list = inst + "/config/hardcopyprograms.ksm";
        const std::string shipped = kestrum_test::read_file(list);
        // The list is still a link to the shipped file. Removing the link after reading through it
        // makes the next write create a separate file here; otherwise the added lines would end up
        // in the installation that was linked.
        unlink(list.c_str());
        kestrum_test::write_file(list, shipped + "hc_record \"The tests' recording filter\"\n"
                                                 "hc_on_path \"A filter outside KSMBIN\"\n");
        return inst;
    }();
    return root;
}

// Replaces the last component of the installation's path, so /tmp/x/inst becomes /tmp/x/path. The
// call also makes sure that the directory has been created.
std::string outside_program_dir() {
    return print_installation().substr(0, print_installation().rfind('/')) + "/path";
}

// words and environment are left unquoted so that the shell splits them; paths with blanks in them
// need quoting by the caller. KESTRUM and PATH come after environment, and env lets the later
// assignment win, so a test cannot replace these two that way.
RunResult PrintFixture::run(const std::string &words, const std::string &environment) const {
    const std::string command =
        "cd " + kestrum_test::shell_quote(dir_.path()) + " && env " + environment +
        " KESTRUM=" + kestrum_test::shell_quote(print_installation()) +
        " PATH=" + kestrum_test::shell_quote(outside_program_dir()) + ":\"$PATH\" " +
        kestrum_test::shell_quote(kestrum_test::installed_binary("ksmhe")) + " " + words + " 2>&1";
    RunResult r;
    int status = 0;
    r.output = kestrum_test::command_output(command, status);
    // A shell that did not exit normally gives -1, which no real exit code from 0 to 255 can
    // equal.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Returns the ids in the order of the log, repeats included. "start " is six characters long, and
// atoi stops at the first character after the digits, so "start 4711 x" gives 4711.
std::vector<int> PrintFixture::logged_pids(const std::string &log) {
    std::vector<int> pids;
    std::istringstream in(kestrum_test::read_file(log));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("start ", 0) == 0)
            pids.push_back(std::atoi(line.c_str() + 6));
    return pids;
}

bool PrintFixture::alive(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return false;
    // The line reads like "4711 (name) S ...". The name may itself hold blanks and parentheses, so
    // the state letter is found from the last closing one.
    const size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
}

// The header is two 32-bit integers in the machine's byte order. A file shorter than 8 bytes
// returns the default Stream, with ok false.
Stream read_stream(const std::string &path) {
    Stream s;
    const std::string bytes = kestrum_test::read_file(path);
    if (bytes.size() < 8)
        return s;
    std::memcpy(&s.across, bytes.data(), 4);
    std::memcpy(&s.down, bytes.data() + 4, 4);
    const size_t n = (bytes.size() - 8) / 4;
    s.pixels.resize(n);
    std::memcpy(s.pixels.data(), bytes.data() + 8, n * 4);
    // A 2 by 3 stream needs 8 + 24 = 32 bytes. With 30 bytes, five whole pixels are still loaded
    // but ok stays false. The signs are checked first, so a negative size is not converted to a
    // huge unsigned one.
    s.ok = s.across > 0 && s.down > 0 && n == static_cast<size_t>(s.across) * s.down &&
           (bytes.size() - 8) % 4 == 0;
    return s;
}

} // namespace ksmhe_test
