// Switches, header, window checks, table of contents and line reader of the raster exporters.

#include "export_framework.h"

#include "export_file.h"

#include "kestrum/engine/band_list.h"
#include "kestrum/engine/mmvds.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/options.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <strings.h>

namespace kestrum::exp {
namespace {

// Takes a raster export from its command line to a finished output file, with each step leaving
// its results in one ExportState. The switches set the window and band list, where -1 means a
// bound was not given. Reading the header settles those bounds against the dataset and refuses a
// window that does not fit. Opening the input then turns the 1-based window into the reader's
// 0-based offsets and sizes one buffer per band. Lines are read into these buffers and handed to
// the caller band by band. The steps must run in that order, since each relies on fields set
// before it.
const char *kUsage = "%s: Usage: %s [switches] input.kss export_filename \n"
                     "  input.kss is name of input header file\n"
                     "  Switches:\n"
                     "  -t    Show Table of Contents only.  Do not write output.\n"
                     "  -v    Verbose\n"
                     "  -w    Overwrite existing output file\n"
                     "  -X    Running under a Graphic User Interface.\n"
                     "  -l line_range\n"
                     "        Specify lines to output, for example:\n"
                     "            -l 15-750\n"
                     "        Defaults to all lines of dataset.\n"
                     "  -c cell_range\n"
                     "        Specify range of cells to output, for example:\n"
                     "            -c 0-200\n"
                     "        Defaults to all cells of dataset.\n"
                     "  -b band_spec\n"
                     "        Specify the bands to output, either a range\n"
                     "        indicated by 10-20, or a comma separated list,\n"
                     "        or a combination of both. For example:\n"
                     "            -b 1,3,6-80\n"
                     "        Defaults to all bands of the dataset.\n"
                     "  -s size_of_tape\n"
                     "        Specify the size of the tape in megabytes, for example:\n"
                     "            -s 200\n"
                     "        Defaults to no limits on size.\n"
                     "  -g\tDebug on \n";

// "%d-%d" with both numbers and nothing after them.
bool parse_range(const char *text, int *first, int *last) {
    // The %n count is stored only once both numbers have matched, and it is looked at only then.
    // "15-750" gives 15 and 750 with used at 6, the end of the text; "15-750x" stops at the x and
    // fails. Either number may already be overwritten on failure, and whether first is below last
    // is left to the callers.
    int used = 0;
    return std::sscanf(text, "%d-%d%n", first, last, &used) == 2 && text[used] == '\0';
}

// Looks only at the text after the last dot and ignores case, so "scene.KSS" passes. A name with
// no dot, or whose only dot is its first character, such as ".kss", is refused.
bool has_input_extension(const std::string &name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    std::string ext = name.substr(dot + 1, 127);
    return strcasecmp(ext.c_str(), "kss") == 0 || strcasecmp(ext.c_str(), "ksv") == 0 ||
           strcasecmp(ext.c_str(), "alg") == 0;
}

// The size that belongs to the cell type wins; the header's own cell size serves only when
// celltypesize gives 0 for the type.
int bytes_per_cell(int cell_type, int cell_size) {
    const int bytes = celltypesize(cell_type);
    return bytes ? bytes : cell_size;
}

void print_window(FILE *err, int first_line, int last_line, int lines, int first_cell,
                  int last_cell, int cells) {
    std::fprintf(err, "First, Last (Count) Lines : %5d, %5d (%d)\n", first_line, last_line, lines);
    std::fprintf(err, "First, Last (Count) Cells : %5d, %5d (%d)\n", first_cell, last_cell, cells);
}

// A failed check: its message on the error stream, and the failure status.
__attribute__((format(printf, 1, 2))) int refuse(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(ksm_ReturnStdErr(), format, args);
    va_end(args);
    std::fflush(ksm_ReturnStdErr());
    return 1;
}

} // namespace

// The reader is closed before the header is released because it was opened on that header. This
// also covers the failure paths, which return without closing the input themselves.
ExportState::~ExportState() {
    export_close_input(*this);
    ef_dshdr(header);
}

void export_usage() {
    std::fprintf(ksm_ReturnStdErr(), kUsage, progname, progname);
    std::fflush(ksm_ReturnStdErr());
}

// Expands a list such as "1,3,6-80" into single band numbers, here 1, 3 and 6 to 80, which makes
// 77. Numbers and texts grow together, so entry i of one matches entry i of the other. Both are
// cleared first, so a second -b replaces the first. Null or empty text returns 1 without a
// message.
int export_parse_bands(ExportState &state, const char *text) {
    state.band_numbers.clear();
    state.band_texts.clear();
    state.bands = 0;
    if (!text || !*text)
        return 1;
    const char *item = text;
    for (;;) {
        const char *end = std::strchr(item, ',');
        std::string one(item, end ? static_cast<size_t>(end - item) : std::strlen(item));
        int lo = 0, hi = 0;
        bool ok;
        // The search starts at the second character, so a leading minus is taken as a sign and not
        // as a range: "6-8" is a range, "-3" a single number.
        if (one.find('-', 1) != std::string::npos) {
            ok = parse_range(one.c_str(), &lo, &hi) && hi >= lo;
        } else {
            int used = 0;
            // The whole item must be the number: "3x" leaves used at 1, on the x, and fails. An
            // empty item, as in "1,,3" or after a trailing comma, matches nothing and fails too.
            ok = std::sscanf(one.c_str(), "%d%n", &lo, &used) == 1 && one[used] == '\0';
            hi = lo;
        }
        if (!ok)
            return refuse("%s: Band request invalid: '%s'\n", state.command.c_str(), text);
        // The counter is 64 bits wide so that a range ending at the largest int can step past its
        // end and stop. The size test caps the whole list, not each range, so a huge range cannot
        // fill memory.
        for (int64_t b = lo; b <= hi && state.band_numbers.size() < size_t{kMaxBands}; ++b) {
            state.band_numbers.push_back(static_cast<int>(b));
            state.band_texts.push_back(std::to_string(b));
        }
        if (!end)
            break;
        item = end + 1;
    }
    state.bands = static_cast<int>(state.band_numbers.size());
    if (state.debug) {
        FILE *err = ksm_ReturnStdErr();
        std::fprintf(err, "%s: DEBUG: Band list (before sort) is: ", state.command.c_str());
        for (int b : state.band_numbers)
            std::fprintf(err, " %d", b);
        std::fprintf(err, "\n");
        std::fflush(err);
    }
    // Comparing neighbours is enough to rule out both duplicates and disorder: "3,3" fails, and so
    // does "1-5,4", where 4 follows 5. The lists keep their contents after this failure, so the
    // caller must not go on.
    for (size_t i = 1; i < state.band_numbers.size(); ++i)
        if (state.band_numbers[i] <= state.band_numbers[i - 1])
            return refuse("%s: Band request not in strictly ascending order: '%s'\n",
                          state.command.c_str(), text);
    return 0;
}

namespace {

// After a refused switch, the rest of the switches are read without effect, so that the reader
// holds no place inside this command line when the next one is parsed.
int abandon_switches(int argc, char **argv) {
    // The reader's own messages are silenced during the drain, so a command line with several bad
    // switches reports only the first, and the caller's setting is put back afterwards.
    const int saved = ksm_opterr;
    ksm_opterr = 0;
    while (ksm_getopt(argc, argv, "wxvtgl:c:b:s:?") != -1) {
    }
    ksm_opterr = saved;
    return 1;
}

} // namespace

// Reads the switches first, then takes the input and export names from the words left at
// ksm_optind. It relies on export_start having reset the reader. Nothing is compared with the
// dataset here, as the header is not loaded yet.
int export_parse_switches(ExportState &state, int argc, char **argv) {
    const char *cmd = state.command.c_str();
    int c;
    while ((c = ksm_getopt(argc, argv, "wxvtgl:c:b:s:?")) != -1) {
        switch (c) {
        case 'w':
            state.overwrite = true;
            break;
        case 'x':
            state.gui = 1;
            ix_set_selected_gui();
            break;
        case 'v':
            // Repeating the switch raises the level: one -v announces each line in
            // export_each_band, two also announce each band.
            ++state.verbose;
            break;
        case 't':
            state.toc = 1;
            break;
        case 'g':
            ++state.debug;
            break;
        case 'l':
        case 'c': {
            int *first = c == 'l' ? &state.first_line : &state.first_cell;
            int *last = c == 'l' ? &state.last_line : &state.last_cell;
            // The bounds go straight into the state, while the line or cell count stays -1 for
            // export_read_header to work out. A reversed range such as "9-3" is accepted here and
            // refused there.
            if (!parse_range(ksm_optarg, first, last)) {
                std::fprintf(ksm_ReturnStdErr(), "%s: error in CELL command-line switch\n", cmd);
                std::fflush(ksm_ReturnStdErr());
                std::fprintf(ksm_ReturnStdOut(), kUsage, progname, progname);
                std::fflush(ksm_ReturnStdOut());
                return abandon_switches(argc, argv);
            }
            break;
        }
        case 'b':
            if (export_parse_bands(state, ksm_optarg) != 0)
                return abandon_switches(argc, argv);
            break;
        case 's':
            std::sscanf(ksm_optarg, "%d", &state.tape_size);
            break;
        default:
            std::fprintf(ksm_ReturnStdErr(), "%s: Illegal switch '%c'.\n", cmd, ksm_optopt);
            export_usage();
            return abandon_switches(argc, argv);
        }
    }
    // A caller may set the input name beforehand; the first plain word is then taken as the export
    // name instead.
    if (state.input_name.empty()) {
        if (ksm_optind >= argc)
            return refuse("%s: input file name not specified\n", cmd);
        if (!has_input_extension(argv[ksm_optind]))
            return refuse("%s: Input file name (%s) must have '.%s' or '.%s' or '.%s' extent\n",
                          cmd, argv[ksm_optind], "kss", "ksv", "alg");
        state.input_name = argv[ksm_optind++];
    }
    // A table of contents writes no file, so with -t the export name is not required and a further
    // word is left unread.
    if (!state.toc && !state.has_export_name) {
        if (ksm_optind >= argc)
            return refuse("%s: export file name not specified\n", cmd);
        state.export_name = argv[ksm_optind++];
        state.has_export_name = true;
    }
    if (state.debug > 1)
        export_print_values(state);
    return 0;
}

namespace {

// A window's bound or size worked out in 64 bits (a dataset may have 2^31 - 1 lines or cells):
// one beyond the range of an int becomes the nearest int, which the limits refuse.
int window_int(int64_t v) {
    return static_cast<int>(
        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

// Loads the header, then completes the window and checks it. Afterwards first, last and count are
// all set for lines and cells, and export_open_input can use them without further range checks.
int export_read_header(ExportState &state) {
    const char *cmd = state.command.c_str();
    if (eg_dshdr_alg_or_kss(&state.header, state.input_name.c_str()) != 0) {
        std::fprintf(ksm_ReturnStdErr(), "KSS error reading dataset header file:\n");
        KSS_output_error();
        return 1;
    }
    const DatasetHeader *h = state.header;
    state.cell_type = h->rasterinfo.CellType;
    state.cell_size = h->rasterinfo.CellSize;
    state.in_lines = h->rasterinfo.NrOfLines;
    state.in_cells = h->rasterinfo.NrOfCellsPerLine;
    state.in_bands = h->rasterinfo.NrOfBands;
    if (state.in_first_line == -1)
        state.in_first_line = 1;
    if (state.in_first_cell == -1)
        state.in_first_cell = 1;
    state.in_last_line = window_int(int64_t{state.in_first_line} + state.in_lines - 1);
    state.in_last_cell = window_int(int64_t{state.in_first_cell} + state.in_cells - 1);
    if (state.debug)
        export_print_values(state);
    // The contents need only the input's sizes, so this leaves before the output name is demanded
    // and before an existing file can cause a refusal. The window fields may still be -1 at this
    // point.
    if (state.toc)
        return 0;
    if (!state.has_export_name)
        return refuse("%s: You must specify the output file name\n", cmd);
    // Standard output, named "-", has nothing to overwrite and so needs no -w.
    if (state.export_name != "-" && fileexists(state.export_name.c_str()) && !state.overwrite)
        return refuse("Output dataset file already exists, and no overwrite switch.\n"
                      "Please specify overwrite switch -w, and rerun the export.\n");
    if (state.first_line == -1)
        state.first_line = state.in_first_line;
    if (state.first_cell == -1)
        state.first_cell = state.in_first_cell;
    // The next steps fill in whichever of last and count is missing, and their order matters. With
    // neither given, the count becomes the input's and the last line follows from it. With "-l
    // 15-750" the last line is known, so the count is derived from it further down: 750 - 15 + 1 =
    // 736.
    if (state.last_line == -1 && state.lines == -1)
        state.lines = window_int(int64_t{state.in_last_line} - state.in_first_line + 1);
    if (state.last_cell == -1 && state.cells == -1)
        state.cells = window_int(int64_t{state.in_last_cell} - state.in_first_cell + 1);
    // Without -b every band is taken. With it, only the number of bands is checked below: on a
    // 3-band input "1-5" is refused here, but a lone "9" counts as one band and is left to the
    // lookup in export_open_input.
    if (state.bands < 1)
        state.bands = state.in_bands;
    if (state.last_line == -1)
        state.last_line = window_int(int64_t{state.lines} + state.first_line - 1);
    if (state.last_cell == -1)
        state.last_cell = window_int(int64_t{state.cells} + state.first_cell - 1);
    if (state.lines == -1)
        state.lines = window_int(int64_t{state.last_line} - state.first_line + 1);
    if (state.cells == -1)
        state.cells = window_int(int64_t{state.last_cell} - state.first_cell + 1);
    // Each part of the window within the input's: not below its least, not above its most.
    const struct {
        const char *what;
        int value, limit;
        bool least;
    } limits[] = {
        {"first line", state.first_line, state.in_first_line, true},
        {"first cell", state.first_cell, state.in_first_cell, true},
        {"last line", state.last_line, state.in_last_line, false},
        {"last cell", state.last_cell, state.in_last_cell, false},
        {"number of bands", state.bands, state.in_bands, false},
        {"number of lines", state.lines, state.in_lines, false},
        {"number of cells", state.cells, state.in_cells, false},
    };
    for (const auto &k : limits) {
        if (k.least && k.value < k.limit)
            return refuse("%s: Bad %s %d (must be at least %d)\n", cmd, k.what, k.value, k.limit);
        if (!k.least && k.value > k.limit)
            return refuse("%s: Bad %s %d (maximum %d)\n", cmd, k.what, k.value, k.limit);
    }
    // A window whose end lies past the largest int (and so past the dataset).
    if (int64_t{state.first_line} + state.lines - 1 > state.in_last_line)
        return refuse("%s: Bad last line %lld (maximum %d)\n", cmd,
                      static_cast<long long>(int64_t{state.first_line} + state.lines - 1),
                      state.in_last_line);
    // The end is worked out again from first and count, because a caller may have set the count
    // itself, in which case it need not agree with the last cell. With 100 cells, first 90 and
    // count 20 end at 109 and are refused.
    if (int64_t{state.first_cell} + state.cells - 1 > state.in_last_cell)
        return refuse("%s: Bad last cell %lld (maximum %d)\n", cmd,
                      static_cast<long long>(int64_t{state.first_cell} + state.cells - 1),
                      state.in_last_cell);
    // A window turned inside out ("-l 9-3") passes the limits above but holds no line.
    if (state.lines < 1)
        return refuse("%s: Bad number of lines %d (maximum %d)\n", cmd, state.lines,
                      state.in_lines);
    if (state.cells < 1)
        return refuse("%s: Bad number of cells %d (maximum %d)\n", cmd, state.cells,
                      state.in_cells);
    if (state.debug)
        export_print_values(state);
    return 0;
}

// Needs the window completed by export_read_header. On success the reader is open and
// state.buffers holds one line for each selected band; on failure the message has been written.
int export_open_input(ExportState &state) {
    std::vector<int32_t> indexes;
    if (!state.band_numbers.empty()) {
        std::string list;
        for (const std::string &t : state.band_texts)
            list += (list.empty() ? "" : ",") + t;
        int32_t *found = nullptr;
        int32_t count = 0;
        // The lookup turns band numbers into the indexes the reader wants. Its count must equal
        // the number of bands asked for, since otherwise the buffers and the bands read would not
        // correspond.
        if (!bandlist_to_bindex_array(list.c_str(), state.header, &found, &count) ||
            count != static_cast<int32_t>(state.band_numbers.size())) {
            std::free(found);
            return refuse("%s: Bad band list specification\n", state.command.c_str());
        }
        // The indexes are copied so that the array from the lookup can be freed at once, leaving
        // nothing to release on the later error path.
        indexes.assign(found, found + count);
        std::free(found);
        state.bands = count;
    }
    // Only a header with an algorithm needs the process engine. A failure to start it is reported,
    // and the open below decides whether the export goes on.
    if (state.header->algorithm && PE_initialise(progname) != 0)
        std::fprintf(ksm_ReturnStdErr(), "%s: Unable to initialise process engine: %s\n",
                     state.command.c_str(), KSS_error_text());
    // The reader takes a 0-based start and a count: "-l 15-750" becomes start 14 and 736 lines. A
    // null index list is passed when no bands were chosen by number.
    if (vds_mmopen(&state.reader, state.header, state.first_line - 1, state.lines,
                   state.first_cell - 1, state.cells, indexes.empty() ? nullptr : indexes.data(),
                   state.bands, state.cell_type) != 0) {
        std::fprintf(ksm_ReturnStdErr(), "%s: Unable to open '%s' for reading\n", progname,
                     state.input_name.c_str());
        KSS_output_error();
        return 1;
    }
    // Both factors are widened before multiplying, as the product of two ints could overflow for
    // very long lines.
    const size_t line_bytes =
        static_cast<size_t>(state.cells) * static_cast<size_t>(state.cell_size);
    state.buffers.assign(static_cast<size_t>(state.bands), std::vector<unsigned char>(line_bytes));
    return 0;
}

// The pointers follow the order of state.buffers, so the band at position b lands in buffers[b].
// Each call overwrites the line before it.
int export_read_line(ExportState &state, int line) {
    std::vector<void *> pointers;
    pointers.reserve(state.buffers.size());
    for (auto &b : state.buffers)
        pointers.push_back(b.data());
    return vds_mmread(state.reader, pointers.data(), nullptr, line, 0);
}

// The band passed to the callback is a position in the selection, not a band number: with "-b 3,7"
// it is 0 and then 1. The cells stay valid only until the next line is read, so a callback that
// needs them longer must copy them.
bool export_each_band(
    ExportState &st, const char *reading, int first_number,
    const std::function<void()> &read_failed,
    const std::function<bool(int line, int band, const unsigned char *cells)> &band) {
    for (int line = 0; line < st.lines; ++line) {
        if (st.verbose >= 1) {
            // The caller's text with one %d.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            ix_verbose_text(reading, first_number + line);
#pragma GCC diagnostic pop
        }
        if (export_read_line(st, line) != 0) {
            read_failed();
            return false;
        }
        // The gauge shows the share of lines before this one: four lines give 0, 25, 50 and 75.
        // The loop itself does not report 100.
        ix_update_gauge(static_cast<int>(double(line) * 100.0 / st.lines));
        for (int b = 0; b < st.bands; ++b) {
            if (st.verbose >= 2)
                ix_verbose_text(", band %d", b);
            // A false from the callback stops the walk without calling read_failed, so the
            // callback must report its own error.
            if (!band(line, b, st.buffers[size_t(b)].data()))
                return false;
        }
    }
    return true;
}

// May be called more than once: the reader is null after the first call, and the destructor calls
// this again after a successful export.
void export_close_input(ExportState &state) {
    if (state.reader)
        vds_mmclose(&state.reader);
    state.reader = nullptr;
}

void export_print_values(const ExportState &s) {
    FILE *err = ksm_ReturnStdErr();
    std::fprintf(err, "\n========%s information========", s.command.c_str());
    std::fprintf(err, "--------GENERIC values--------\n");
    std::fprintf(err, "Show Table of contents?   : %s\n", s.toc ? "YES" : "no");
    std::fprintf(err, "Verbose level for export  : %d\n", s.verbose);
    if (s.debug)
        std::fprintf(err, "Debug level               : %d\n", s.debug);
    std::fprintf(err, "--------EXPORT (output) values---------\n");
    std::fprintf(err, "Export file name          : %s\n",
                 s.has_export_name ? s.export_name.c_str() : "NULL");
    print_window(err, s.first_line, s.last_line, s.lines, s.first_cell, s.last_cell, s.cells);
    std::fprintf(err, "Number of bands to read   : %d\n", s.in_bands);
    std::fprintf(err, "--------IMPORT (input) values--------\n");
    std::fprintf(err, "Input Dataset hdr f_name : %s\n",
                 s.input_name.empty() ? "NULL" : s.input_name.c_str());
    print_window(err, s.in_first_line, s.in_last_line, s.in_lines, s.in_first_cell, s.in_last_cell,
                 s.in_cells);
    std::fprintf(err, "Number of bands to write  : %d\n", s.bands);
    if (!s.band_numbers.empty()) {
        std::fprintf(err, "Bands selected to write    : \n");
        for (int b : s.band_numbers)
            std::fprintf(err, "%d ", b);
        std::fprintf(err, "\n");
    }
    // Multiplied as doubles, since the byte count of a large window does not fit an int. Three
    // bands of 1000 by 1000 one-byte cells print as 2.9.
    const double size =
        double(s.bands) * s.cells * s.lines * bytes_per_cell(s.cell_type, s.cell_size);
    if (size != 0)
        std::fprintf(err, "INPUT size in Mbytes     : %.1f\n", size / 1048576.0);
    std::fflush(err);
}

// The title and rule are passed as arguments to "%s", so a percent sign in them is printed as it
// stands.
void export_print_contents(const ExportState &state, const char *title, const char *rule) {
    ix_verbose_text("%s", title);
    ix_verbose_text("File name   : %s\n", state.input_name.c_str());
    ix_verbose_text("# of lines  : %d (you specify)\n", state.in_lines);
    ix_verbose_text("# of cells  : %d (you specify)\n", state.in_cells);
    ix_verbose_text("# of bands  : %d (you specify)\n", state.in_bands);
    ix_verbose_text("%s", rule);
}

// The comparison with the input comes before the open, so the output is not touched when it would
// replace what is being read. The caller must treat false as the end of the export even if the
// output was opened, because opening the input can still fail.
bool export_create(ExportState &state, ExportFile &out) {
    if (!output_is_not_input(state.export_name, state.input_name.c_str(), state.header))
        return false;
    if (!out.open(state.export_name, progname)) {
        ix_error_text("%s: Could not open output file '%s'\n", progname, state.export_name.c_str());
        return false;
    }
    return export_open_input(state) == 0;
}

int export_to_file(ExportState &state, const std::function<bool(ExportFile &)> &write,
                   const std::function<void(const ExportFile &)> &close_failed) {
    ExportFile out;
    if (!export_create(state, out) || !write(out))
        return 1;
    // Closing is part of the export's success, as buffered bytes may fail to reach the file only
    // now. The input stays open until that is known, and on failure the destructor of the state
    // closes it.
    if (!out.close()) {
        close_failed(out);
        return 1;
    }
    export_close_input(state);
    return 0;
}

int export_start(ExportState &state, int argc, char **argv, const char *title, const char *rule,
                 bool trap) {
    state.command = argc > 0 && argv[0] ? argv[0] : "export";
    progname = argc > 0 && argv[0] ? argv[0] : "export";
    if (trap)
        import_signal_set_trap();
    // The switch reader keeps its place in globals, so it is set back to the first word for
    // programs that run more than one export in a process.
    ksm_optind = 1;
    ksm_opterr = 0; // the framework words its own message for a bad switch
    state.kind = 2;
    if (export_parse_switches(state, argc, argv) != 0 || export_read_header(state) != 0)
        return 1;
    if (state.toc) {
        export_print_contents(state, title, rule);
        return 0;
    }
    return -1;
}

} // namespace kestrum::exp
