// imp_bpxt: the band files of an XT header file into one dataset, each band file written as its
// band line by line, with the registration of the header's or labels' parameters.

#include "bpxt.h"

#include "classic_run.h"
#include "import_common.h"

#include "kestrum/import/import_framework.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/numbers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kestrum::imp {

namespace {

// Drops blanks inside the text as well as around it, so "Two Way Time" becomes "TwoWayTime". The
// cast is needed because isspace is undefined for negative char values.
std::string without_blanks(const std::string &text) {
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += c;
    return out;
}

// Takes three numbers in the order origin, step per cell, step per line. With fewer than three, *p
// keeps what it had.
bool read_params(const char *text, XtParams *p) {
    double a = 0, b = 0, c = 0;
    if (std::sscanf(text, "%lf %lf %lf", &a, &b, &c) != 3)
        return false;
    *p = XtParams{true, a, b, c};
    return true;
}

} // namespace

// Looks for a keyword at each position from the left, so text may stand before it: "  # SAMPLES 1
// 700" is found at offset 4. The first keyword found decides the line and the rest of it is only
// that keyword's value. A line without a keyword, or with values that do not scan, changes nothing
// and still returns true.
bool xt_header_line(const char *line, XtImage *image) {
    static const char *const kKeys[] = {"SAMPLES",   "LINES",  "BAND",     "PROJ_MNU",
                                        "DATUM_MNU", "X_NAME", "X_PARAMS", "Y_PARAMS"};
    const size_t length = std::strlen(line);
    for (size_t at = 0; at < length; ++at) {
        for (int k = 0; k < 8; ++k) {
            if (std::strncmp(line + at, kKeys[k], std::strlen(kKeys[k])) != 0)
                continue;
            const char *text = line + at;
            char word[256] = {};
            int a = 0, b = 0;
            switch (k) {
            case 0:
                // Both numbers are needed; otherwise the range stays at -1, which run_bpxt takes
                // as not given.
                if (std::sscanf(text, "%*s %d %d", &a, &b) == 2) {
                    image->first_cell = a;
                    image->last_cell = b;
                }
                break;
            case 1:
                if (std::sscanf(text, "%*s %d %d", &a, &b) == 2) {
                    image->first_line = a;
                    image->last_line = b;
                }
                break;
            case 2:
                // The number must be there for the line to count, but it is not stored: a file's
                // band index is its place among the BAND lines.
                if (std::sscanf(text, "%*s %d %255s", &a, word) == 2) {
                    const std::string name = without_blanks(word);
                    // open_band appends the name to the header's directory as it stands. The test
                    // is for the two characters anywhere, so a name such as "a..b" is refused too.
                    if (name.find('/') != std::string::npos || name.find("..") != std::string::npos)
                        return false;
                    image->band_files.push_back(name);
                }
                break;
            case 3:
            case 4:
                if (std::sscanf(text, "%*s %255s", word) == 1) {
                    (k == 3 ? image->projection : image->datum) = word;
                    // From here on xt_label ignores the labels' projection, datum, X_NAME and
                    // parameters, so the two sources are not mixed.
                    image->header_coordinates = true;
                }
                break;
            case 5:
                if (std::sscanf(text, "%*s %255s", word) == 1)
                    image->eastings = std::strcmp(word, "EASTINGS") == 0;
                break;
            default:
                // Unlike the other cases, the numbers are read from directly behind the keyword,
                // as in "X_PARAMS 500000 25 0"; only blanks may stand between.
                read_params(text + std::strlen(kKeys[k]), k == 6 ? &image->x : &image->y);
                break;
            }
            return true;
        }
    }
    return true;
}

// Walks the label from brace to brace: a key is what stands inside a pair, its value the text up
// to the next opening brace. In "{#LINES} 400 {DATA_TYPE} SHORT {END}" the value of #LINES is "
// 400 ". Sizes and cell type are shared by the whole image, so a later band's label overwrites an
// earlier one's, while names and units are kept for each band. The text ends at the first zero
// byte or after `size` bytes.
bool xt_label(const unsigned char *bytes, int size, int band, XtImage *image) {
    const std::string text(reinterpret_cast<const char *>(bytes),
                           strnlen(reinterpret_cast<const char *>(bytes), size));
    if (text.rfind("HEADER_LABEL", 0) != 0)
        return false;
    // Grows only as far as this band, so files without a label at the end leave the lists short
    // until run_bpxt evens them out.
    if (static_cast<int>(image->names.size()) <= band) {
        image->names.resize(band + 1);
        image->units.resize(band + 1);
    }
    size_t at = 0;
    while ((at = text.find('{', at)) != std::string::npos) {
        const size_t close = text.find('}', at);
        // A key cut off by the end of the label ends the walk; what was read before it stays.
        if (close == std::string::npos)
            break;
        const std::string key = text.substr(at + 1, close - at - 1);
        if (key == "END")
            break;
        const size_t next = text.find('{', close);
        std::string value =
            text.substr(close + 1, (next == std::string::npos ? text.size() : next) - close - 1);
        // Keeps a value within what word can hold with its closing zero.
        value.resize(std::min<size_t>(value.size(), 255));
        char word[256] = {};
        const bool coordinates = !image->header_coordinates;
        if (key == "#LINES") {
            std::sscanf(value.c_str(), "%d", &image->lines);
        } else if (key == "#SAMPLES") {
            std::sscanf(value.c_str(), "%d", &image->cells);
        } else if (key == "DATA_TYPE") {
            std::sscanf(value.c_str(), "%255s", word);
            const std::string type = word;
            // A type other than these three, or none, counts as one unsigned byte a cell. The size
            // and the type must agree, since xt_cells chooses by type for reals and by size for
            // integers.
            image->cell_bytes = type == "SHORT" ? 2 : type == "LONG" || type == "FLOAT" ? 4 : 1;
            image->cell_type = type == "SHORT"   ? CellType_Signed16BitInteger
                               : type == "LONG"  ? CellType_Signed32BitInteger
                               : type == "FLOAT" ? CellType_IEEE4ByteReal
                                                 : CellType_Unsigned8BitInteger;
        } else if (key == "Z_NAME") {
            image->names[band] = without_blanks(value);
        } else if (key == "Z_UNIT") {
            image->units[band] = without_blanks(value);
        } else if ((key == "PROJ_MNU" || key == "DATUM_MNU") && coordinates) {
            if (std::sscanf(value.c_str(), "%255s", word) == 1)
                (key == "PROJ_MNU" ? image->projection : image->datum) = word;
        } else if (key == "X_NAME" && coordinates) {
            // A prefix is enough here, where the header file's X_NAME must be exactly EASTINGS.
            image->eastings = without_blanks(value).rfind("EASTINGS", 0) == 0;
        } else if ((key == "X_PARAMS" || key == "Y_PARAMS") && coordinates) {
            // Labels may separate the numbers with commas, which sscanf would stop at:
            // "500000,25,0" is read as "500000 25 0".
            std::replace(value.begin(), value.end(), ',', ' ');
            read_params(value.c_str(), key == "X_PARAMS" ? &image->x : &image->y);
        }
        at = close;
    }
    return true;
}

// For 700 cells of 2 bytes, 1400 bytes become (1400 + 511) / 512 = 3 blocks, or 1536 bytes. The
// multiplication is done in 64 bits so that a large cell count cannot overflow an int.
int64_t xt_record_bytes(const XtImage &image) {
    const int64_t bytes = int64_t{image.cell_bytes} * image.cells;
    return (bytes + 511) / 512 * 512;
}

// Works in place, so it must run exactly once on each record read; a second call would swap the
// integers back. Single bytes are left as they are.
void xt_cells(unsigned char *cells, int count, const XtImage &image) {
    if (image.cell_type == CellType_IEEE4ByteReal) {
        for (int i = 0; i < count; ++i) {
            const float value = convert_float(cells + 4 * i);
            std::memcpy(cells + 4 * i, &value, 4);
        }
    } else if (image.cell_bytes > 1) {
        for (int i = 0; i < count; ++i)
            std::reverse(cells + i * image.cell_bytes, cells + (i + 1) * image.cell_bytes);
    }
}

namespace {

// The band file under the header's directory, or its name in lower case there.
int open_band(const std::string &dir, const std::string &name, std::string *path) {
    *path = dir + name;
    // The name is tried as written first, so the lower-case file is used only when that one cannot
    // be opened.
    int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        return fd;
    std::string lower = name;
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The second open overwrites errno. The first error is put back, because the callers' messages
    // give the name as written.
    const int error = errno;
    fd = open((dir + lower).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        *path = dir + lower;
    else
        errno = error;
    return fd;
}

// Reads until size bytes are there, since one read may return fewer. On false, *ended tells the
// end of the file from a read error, and after an error errno is still that of the read.
bool read_all(int fd, unsigned char *to, int64_t size, bool *ended) {
    *ended = false;
    while (size > 0) {
        const ssize_t got = read(fd, to, static_cast<size_t>(size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            *ended = got == 0;
            return false;
        }
        to += got;
        size -= got;
    }
    return true;
}

// The -b list as given on the command line, taken out of the arguments (`rest`) that the
// framework reads: the framework accepts bands only in ascending order, these are written in
// the list's order.
const char *take_band_list(int argc, char **argv, std::vector<char *> *rest) {
    const char *text = nullptr;
    int i = 0;
    for (; i < argc; ++i) {
        if (i > 0 && (std::strcmp(argv[i], "--") == 0 || argv[i][0] != '-'))
            break;
        if (i > 0 && std::strncmp(argv[i], "-b", 2) == 0) {
            if (argv[i][2])
                text = argv[i] + 2;
            else if (i + 1 < argc)
                text = argv[++i];
            continue;
        }
        rest->push_back(argv[i]);
        // Without copying the value together with its switch, the 10 of "-f 10" would look like
        // the first file name and end the search for -b. The test of argv[i][1] comes first
        // because a lone "-" has nothing behind it, and strchr would match its closing zero.
        if (i > 0 && argv[i][1] && !argv[i][2] && std::strchr("fslcDPrCSTe", argv[i][1]) &&
            i + 1 < argc)
            rest->push_back(argv[++i]); // a switch whose value is the next argument
    }
    for (; i < argc; ++i)
        rest->push_back(argv[i]);
    // Ends the list with a null pointer as argv does; run_bpxt leaves it out of the count it
    // passes on.
    rest->push_back(nullptr);
    return text;
}

void print_contents(const import_info *info, const XtImage &x) {
    using kestrum::text::format_text;
    build_str("----Import BP XT Image Format: file Table of Contents-----\n");
    build_str(format_text("File name   : %s\n", info->input_name).c_str());
    build_str("File format : BP Exploration XT Image format\n");
    build_str(format_text("# of lines in image     : %d\n", x.lines).c_str());
    build_str(format_text("# of cells              : %d\n", x.cells).c_str());
    build_str(format_text("# of bands in image     : %d\n", static_cast<int>(x.band_files.size()))
                  .c_str());
    build_str(format_text("# of bytes/cell         : %d\n", x.cell_bytes).c_str());
    if (!x.datum.empty())
        build_str(format_text("Geodetic Datum          : %s\n", x.datum.c_str()).c_str());
    if (!x.projection.empty())
        build_str(format_text("Geodetic Projection     : %s\n", x.projection.c_str()).c_str());
    build_str("Image File(s)    ");
    for (const std::string &f : x.band_files)
        build_str(format_text("      : %s\n", f.c_str()).c_str());
    ix_verbose_text("%s", build_str("-----------------------------------------------\n"));
}

// Works in two passes over the band files. The first opens every file named in the header, chosen
// or not, to gather the labels, so a missing one is noticed before any output is created. Sizes,
// cell type and band order are then settled, and the second pass opens the chosen files again and
// copies their lines. Names and registration are filled in last, after all lines are written.
int run_bpxt(import_info *info, int argc, char **argv) {
    std::vector<char *> args;
    const char *band_list = take_band_list(argc, argv, &args);
    if (!start_classic_import(info, static_cast<int>(args.size()) - 1, args.data(), DataType_Raster,
                              kGuiMessages | kSkipFiles))
        return 1;
    FILE *header = std::fopen(info->input_name, "re");
    if (!header) {
        import_message(info,
                       "%s: Could not open header file '%s' for input\n  System error: "
                       "'%s'\n",
                       progname, info->input_name, std::strerror(errno));
        return 1;
    }
    XtImage x;
    char line[257];
    bool names_ok = true;
    // Stops at the refused line, so that line still holds it for the message below.
    while (names_ok && read_text_line(header, line, sizeof line))
        names_ok = xt_header_line(line, &x);
    std::fclose(header);
    if (!names_ok) {
        import_message(info,
                       "%s: Band files are read from the header's directory: '%s' names "
                       "a file elsewhere\n",
                       progname, line);
        return 1;
    }
    const std::string name = info->input_name;
    // The directory keeps its slash: "/data/a.hdr" gives "/data/". Without a slash rfind returns
    // npos, npos + 1 is 0, and the empty prefix leaves the names relative to the current
    // directory.
    const std::string dir = name.substr(0, name.rfind('/') + 1);
    if (x.band_files.empty()) {
        import_message(info, "%s: '%s' names no band files\n", progname, info->input_name);
        return 1;
    }
    // Remembered for each file, because a label moves the start of that file's lines in the
    // copying pass.
    std::vector<bool> labelled(x.band_files.size());
    for (size_t b = 0; b < x.band_files.size(); ++b) {
        std::string path;
        OwnedFd band;
        band.fd = open_band(dir, x.band_files[b], &path);
        if (band.fd < 0) {
            import_message(info,
                           "%s: Could not open image file '%s' for input\n\t  System "
                           "error: '%s'\n",
                           progname, (dir + x.band_files[b]).c_str(), std::strerror(errno));
            return 1;
        }
        unsigned char label[513] = {};
        const ssize_t got = read(band.fd, label, 512);
        if (got < 0) {
            import_message(info, "%s: Could not read image file '%s'\n\t  System error: '%s'\n",
                           progname, path.c_str(), std::strerror(errno));
            return 1;
        }
        labelled[b] = xt_label(label, static_cast<int>(got), static_cast<int>(b), &x);
    }
    // Every band needs an entry, if an empty one, since names and units are indexed by file
    // further down.
    x.names.resize(x.band_files.size());
    x.units.resize(x.band_files.size());
    // The labels' sizes come first; the header's ranges only fill in what they left out. "SAMPLES
    // 101 612" gives 612 - 101 + 1 = 512 cells.
    if (x.cells <= 0 && x.first_cell > 0 && x.last_cell >= x.first_cell)
        x.cells = x.last_cell - x.first_cell + 1;
    if (x.lines <= 0 && x.first_line > 0 && x.last_line >= x.first_line)
        x.lines = x.last_line - x.first_line + 1;
    info->input_lines = x.lines;
    info->input_cells = x.cells;
    info->input_bands = static_cast<int32_t>(x.band_files.size());
    // Cells and lines are then numbered as in the header: with a first cell of 101, the 512 cells
    // run from 101 to 612.
    if (x.first_cell > 0) {
        info->input_first_cell = x.first_cell;
        info->input_last_cell = x.first_cell + x.cells - 1;
    }
    if (x.first_line > 0) {
        info->input_first_line = x.first_line;
        info->input_last_line = x.first_line + x.lines - 1;
    }
    info->input_bytes_per_cell = x.cell_bytes;
    // A cell type of 0 means that no label gave one, which goes with the default of one byte a
    // cell.
    info->output_cell_type = x.cell_type ? x.cell_type : CellType_Unsigned8BitInteger;
    if (!info->datum_or_projection_given && (!x.datum.empty() || !x.projection.empty())) {
        if (!x.datum.empty())
            kestrum::text::set_out(&info->datum, x.datum);
        if (!x.projection.empty())
            kestrum::text::set_out(&info->projection, x.projection);
    }
    // The bands to write, in the order of the -b list.
    std::vector<int32_t> order;
    // The list was taken out before the framework read its arguments, so it is interpreted here,
    // now that the number of bands is known.
    if (band_list) {
        order = bands_in_list_order(band_list, info->input_bands);
        if (order.empty()) {
            import_message(info, "%s: -b: Band list %s cannot be imported\n", progname, band_list);
            return 1;
        }
    }
    // The sizes come from the input files, so they are checked before the setup and before a
    // buffer is sized by them.
    if (!cells_fit(x.lines, x.cells, info->input_bands) || import_setup(info) != 0)
        return 1;
    // The framework never saw the -b list, so the count of output bands is set by hand, after the
    // setup and before the dataset is created. Entries count from 1: "3,1" makes output band 0 the
    // third file and band 1 the first.
    if (!order.empty())
        info->output_bands = static_cast<int32_t>(order.size());
    else
        for (int32_t b = 1; b <= info->output_bands; ++b)
            order.push_back(b);
    RasterInfo &in_r = info->input_header->rasterinfo;
    // A null value that is already set is kept. For reals the value passes through float, so that
    // it equals a stored 4-byte cell exactly; the double 1.0e30 would differ slightly.
    if (!in_r.null_value_set) {
        in_r.NullCellValue = x.cell_type == CellType_IEEE4ByteReal ? double{1.0e30f} : 0;
        in_r.null_value_set = 1;
    }
    // Leaves before anything is created, so listing the contents writes no dataset.
    if (info->toc_only) {
        print_contents(info, x);
        return 0;
    }
    const int64_t record = xt_record_bytes(x);
    std::vector<unsigned char> buffer(static_cast<size_t>(record));
    if (import_create_ds(info) != 0 || import_open_ds(info) != 0)
        return 1;
    Outputs outputs;
    outputs.name(progname, info->output_header_name, info->output_data_name);
    const int32_t bands = info->output_bands;
    bool ok = true;
    for (int32_t j = 0; j < bands && ok; ++j) {
        const size_t b = static_cast<size_t>(order[static_cast<size_t>(j)] - 1);
        std::string path;
        OwnedFd band;
        band.fd = open_band(dir, x.band_files[b], &path);
        if (band.fd < 0) {
            import_message(info,
                           "%s: Could not open image file '%s' for input\nSystem error: "
                           "'%s'\n",
                           progname, (dir + x.band_files[b]).c_str(), std::strerror(errno));
            ok = false;
            break;
        }
        // A label takes up a whole line record, not just its 512 bytes. With records of 1536 bytes
        // and 10 lines to skip, a labelled file starts at 11 * 1536 = 16896, an unlabelled one at
        // 15360.
        const int64_t skip = (labelled[b] ? record : 0) + record * info->lines_skipped_before;
        if (lseek(band.fd, skip, SEEK_SET) != skip) {
            import_message(info, "%s: Unexpected EOF while skipping to first line to read.\n",
                           progname);
            ok = false;
            break;
        }
        // Here a is the line's number in the input, used in messages, and k its place in the
        // output, from 0.
        for (int32_t a = info->output_first_line; a <= info->output_last_line; ++a) {
            const int32_t k = a - info->output_first_line;
            if (info->verbose)
                import_message(info, "\rreading line %d\n", a);
            // Each band has an equal share of the gauge. With 2 bands of 100 lines, the 50th line
            // of the second shows 50 + 5000 / 200 = 75.
            ix_update_gauge(
                static_cast<int>(int64_t{j} * 100 / bands +
                                 int64_t{k + 1} * 100 / (int64_t{bands} * info->output_lines)));
            bool ended = false;
            if (!read_all(band.fd, buffer.data(), record, &ended)) {
                if (ended)
                    import_message(info, "%s: Premature End of File encountered\n", progname);
                else
                    report_system_error(info, errno);
                import_message(info, "\n%s: Unexpected EOF while reading line %d of input.\n",
                               progname, a);
                ok = false;
                break;
            }
            // The whole record has to be read to keep the file position on record boundaries,
            // though only the window's cells are converted and written.
            unsigned char *cells =
                buffer.data() + int64_t{info->cells_skipped_before} * x.cell_bytes;
            xt_cells(cells, info->output_cells, x);
            if (!line_written(info, ep_raster_1band_1line(&info->raster, cells, j, k), a)) {
                ok = false;
                break;
            }
        }
        if (info->verbose)
            import_message(info, "\n");
    }
    if (ok) {
        DatasetHeader *h = info->output_header;
        RasterInfo &r = h->rasterinfo;
        // Goes through the order list again, so that each name and unit follows its file to the
        // band it was written as.
        for (int32_t j = 0; j < bands && r.bandids && j < r.NrOfBands; ++j) {
            const size_t b = static_cast<size_t>(order[static_cast<size_t>(j)] - 1);
            if (!x.names[b].empty())
                kestrum::text::set_out(&r.bandids[j].Value, x.names[b]);
            if (!x.units[b].empty())
                kestrum::text::set_out(&r.bandids[j].Units, x.units[b]);
        }
        if (x.eastings) {
            CoordSpace &cs = h->coordspace;
            cs.coordinate_type = CoordSys_EN;
            kestrum::text::set_out(&cs.units, "natural");
            // Lines and cells are counted from the start of the image, and the half leads to the
            // middle of the first output cell. If the image starts at cell 101 and the output at
            // 111, c is 10.5; with origin 500000, 25 per cell and 0 per line, x is 500262.5.
            const double l = info->output_first_line - (x.first_line > 0 ? x.first_line : 1) + 0.5;
            const double c = info->output_first_cell - (x.first_cell > 0 ? x.first_cell : 1) + 0.5;
            r.RegistrationCoord.x = l * x.x.per_line + c * x.x.per_cell + x.x.origin;
            r.RegistrationCoord.y = l * x.y.per_line + c * x.y.per_cell + x.y.origin;
            r.RegistrationCellX = 0;
            r.RegistrationCellY = 0;
            // The steps in x and y along a line form a vector whose angle gives the rotation and
            // whose length gives the cell size. Steps of 20 and 15 give a width of 25 and a
            // rotation of about -0.64 radians.
            cs.rotation = -std::atan2(x.y.per_cell, x.x.per_cell);
            r.cellinfo.Xdimension = std::hypot(x.y.per_cell, x.x.per_cell);
            r.cellinfo.Ydimension = std::hypot(x.y.per_line, x.x.per_line);
        }
    }
    // Failures in the copying loop only clear ok, so a broken copy ends through the same call as a
    // complete one.
    return finish_classic_import(info, ok, outputs);
}

} // namespace

int imp_bpxt_main(int argc, char **argv) {
    return run_classic_program(run_bpxt, argc, argv);
}

} // namespace kestrum::imp
