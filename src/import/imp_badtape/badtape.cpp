// Copying tape records line by line. The header is fixed text written after the records; a run
// that copies nothing, or whose writes fail, leaves neither file.

#include "badtape.h"

#include "classic_run.h"
#include "import_common.h"

#include "kestrum/import/import_framework.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/generic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kestrum::imp {

namespace {

// The RasterInfo block is left open at the end of this table. After the copy, run adds the line,
// cell and band counts, of which the line count is unknown until then, and writes the two closing
// lines.
constexpr const char *kHeader[] = {
    "# File imported using imp_badtape from a mag-tape file\n",
    "DatasetHeader Begin\n",
    "\tVersion     = \"3.0\"\n",
    "\tDatasetType\t= KSStorage\n",
    "\tDataType\t= Raster\n",
    "\tByteOrder\t= MSBFirst\n",
    "\tCoordinateSpace Begin\n",
    "\t\tDatum          = \"RAW\"\n",
    "\t\tProjection     = \"RAW\"\n",
    "\t\tCoordinateType = RAW\n",
    "\t\tRotation\t   = 0:0:0.0\n",
    "\tCoordinateSpace End\n",
    "\tRasterInfo Begin\n",
    "\t\tCellType\t= Unsigned8BitInteger\n",
    "\t\tNullCellValue\t= 0\n",
    "\t\tCellInfo Begin\n",
    "\t\t\tXdimension\t= 30.0\n",
    "\t\t\tYdimension\t= 30.0\n",
    "\t\tCellInfo End\n",
};

// write may take fewer bytes than it was given, so the loop moves on by what was accepted until
// nothing is left. A result of zero or less counts as failure and may leave part of the line in
// the file.
bool write_all(int fd, const unsigned char *bytes, size_t size) {
    while (size > 0) {
        const ssize_t done = write(fd, bytes, size);
        if (done <= 0)
            return false;
        bytes += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

// The exit status tells the failures apart: 2 for a bad output name, 3 for the input, 4 for the
// data file and 5 for the header file. Status 1 covers wrong arguments, an output that is also the
// input, and a copy that failed or found nothing.
int run(int argc, char **argv) {
    FILE *err = ksm_ReturnStdErr();
    const char *program = argc > 0 ? argv[0] : "imp_badtape";
    progname = program;
    if (argc != 4) {
        std::fprintf(err, "Syntax:  %s record_len /dev/<tape> out_file\n", program);
        return 1;
    }
    // atof gives 0 for text that is not a number, which is refused below, and a fraction is cut
    // off, so 80.9 becomes 80. The range is tested on the double because casting a value too large
    // for an int is undefined.
    const double asked = std::atof(argv[1]);
    // Records longer than the read buffer cannot be copied whole: such a length is refused.
    const int length = asked >= 1 && asked <= kBadtapeBuffer ? static_cast<int>(asked)
                       : asked > kBadtapeBuffer              ? kBadtapeBuffer + 1
                                                             : 0;
    if (length < 1 || length > kBadtapeBuffer) {
        // For an oversized request the message shows the number asked for, capped at 2147483647 so
        // that the cast stays in range, and not the marker value kBadtapeBuffer + 1.
        std::fprintf(err, "%s:  Band record length of %d was specified\n", program,
                     asked > kBadtapeBuffer ? static_cast<int>(std::min(asked, 2147483647.0))
                                            : length);
        return 1;
    }
    // The name is cut to 254 characters before the suffix test, so a longer one is judged by what
    // remains.
    const std::string header(argv[3], strnlen(argv[3], 254));
    // A bare ".kss" is refused too, because removing the suffix would leave an empty data file
    // name. "scene.kss" gives the data file "scene".
    if (header.size() <= 4 || header.compare(header.size() - 4, 4, ".kss") != 0) {
        std::fprintf(err, "%s: Error: Output name [%s] must end with .kss\n", program,
                     header.c_str());
        return 2;
    }
    const std::string data = header.substr(0, header.size() - 4);
    ksm_generic_file *in = nullptr;
    if (ksm_generic_open(&in, argv[2]) != 0) {
        std::fprintf(err, "%s: Error: Could not open input file [%s]\n", program, argv[2]);
        return 3;
    }
    // Both output names are compared with the input before either output is opened.
    if (!output_is_not_input(argv[2], header.c_str(), data.c_str())) {
        ksm_generic_close(in);
        return 1;
    }
    Outputs outputs;
    outputs.name(program, header, data);
    // Both files are written beside the old ones and replace them when complete.
    kestrum::FileReplacement data_file;
    const int out = open_data_file(data, data_file);
    if (out < 0) {
        std::fprintf(err, "%s: Error: Could not open the output data file [%s]\n", program,
                     data.c_str());
        ksm_generic_close(in);
        return 4;
    }
    FILE *text = kestrum::open_replacing_stream(header.c_str());
    if (!text) {
        std::fprintf(err, "%s: Error: Could not open the output kss file [%s]\n", program,
                     header.c_str());
        outputs.remove();
        ksm_generic_close(in);
        return 5;
    }
    // A short record is filled out with what earlier records left in the buffer, zeros before.
    std::vector<unsigned char> buffer(kBadtapeBuffer, 0);
    int lines = 0;
    bool ok = true;
    // n numbers the records from 1 for the error message, while lines counts those written in
    // full.
    for (int n = 1;; ++n) {
        int got = 0;
        if (ksm_generic_read(in, buffer.data(), kBadtapeBuffer, &got) != 0 || got <= 0)
            break;
        // A read that fills the whole buffer is taken as input without record boundaries, such as
        // a large disk file, where one read does not stand for one line.
        if (got == kBadtapeBuffer) {
            std::fprintf(err, "%s: Error: Input must be a mag-tape\n", program);
            break;
        }
        // The given length is written whatever the size of the record. With a length of 100, a
        // record of 120 bytes loses its last 20, and one of 80 is followed by 20 bytes already in
        // the buffer.
        if (!write_all(out, buffer.data(), static_cast<size_t>(length))) {
            std::fprintf(err, "%s: Error: Could not write output line %d\n", program, n);
            ok = false;
            break;
        }
        ++lines;
    }
    ksm_generic_close(in);
    ksm_printf("%d\n", lines);
    // Without a copied line the header stays empty, and the test further down turns the run into a
    // failure.
    if (ok && lines > 0) {
        for (const char *line : kHeader)
            std::fputs(line, text);
        std::fprintf(text, "\t\tNrOfLines\t= %d\n", lines);
        std::fprintf(text, "\t\tNrOfCellsPerLine= %d\n", length);
        std::fprintf(text, "\t\tNrOfBands\t= %d\n", 1);
        std::fputs("\tRasterInfo End\n", text);
        std::fputs("DatasetHeader\tEnd\n", text);
    }
    // fclose comes first in the expression so that the stream is closed even when ok is already
    // false. Its result matters because buffered header text may not reach the disk until now.
    ok = std::fclose(text) == 0 && ok;
    ok = close_data_file(out, data_file, ok);
    if (!ok || lines == 0) {
        // ok can still be true here just when lines is zero, so this message is kept for input
        // that gave no record.
        if (ok)
            std::fprintf(err, "%s: no record was copied\n", program);
        outputs.remove();
        return 1;
    }
    return 0;
}

} // namespace

int imp_badtape_main(int argc, char **argv) {
    return run_own_program(run, argc, argv);
}

} // namespace kestrum::imp
