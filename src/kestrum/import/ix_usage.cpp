// The usage text of the import and export programs, built from the switches they accept.

#include "ix_state.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"

#include <cstdio>

namespace {

// Prints the help of a program in three parts: the usage line, a note on file names, and the
// description of each accepted switch. Two tables pair a switch bit with its short and its long
// text, and texts() turns a table into an array of strings in which a switch that is not accepted
// becomes empty. ix_usage() feeds those arrays to fixed formats, one %s per entry. The accepted
// set and the program name therefore have to be set before it is called, and IX_EXPORT selected if
// the export wording is wanted.
struct Switch {
    uint32_t bit;
    const char *text;
};

// The order here is the order on the usage line. ix_usage() names the entries one by one as s[0]
// to s[22], so a new entry also needs another %s and another argument there; without them it would
// be filled in but not printed.
constexpr Switch kShort[] = {
    {IX_GUI, "-x"},
    {IX_VERBOSE, "-v"},
    {IX_OVERWRITE, "-w"},
    {IX_DEBUG, "-g"},
    {IX_TOC, "-t"},
    {IX_LINE_RANGE, "-l line_range"},
    {IX_CELL_RANGE, "-c cell_range"},
    {IX_BAND_RANGE, "-b band_range"},
    {IX_SENSOR, "-s sensor_type"},
    {IX_DATUM, "-D datum"},
    {IX_PROJECTION, "-P projection"},
    {IX_ROTATION, "-r rotation"},
    {IX_FILE_SKIP, "-f nr_files"},
    {IX_REWIND, "-R"},
    {IX_QUERY, "-q"},
    {IX_DATA_TYPE, "-d data_type"},
    {IX_BYTE_ORDER, "-o byte_order"},
    {IX_HEADER_SKIP, "-S header_skip"},
    {IX_INPUT_LINES, "-i num_lines"},
    {IX_INPUT_CELLS, "-j num_cells"},
    {IX_INPUT_BANDS, "-k num_bands"},
    {IX_NULL_VALUE, "-n null_value"},
    {IX_USAGE_AND_EXIT, "-?"},
};

// Kept out of kShort because it is printed after the file operands, at the very end of the usage
// line, while the table entries come before them.
constexpr const char *kShortOptions =
    "-Q \"importattribute=<attribute_name>|createlabel=<yes/no>|labelfont=<KSM_font_name>:<font_"
    "size>|filter=<attribute_name>=<attribute_value>|color=R,G,B|style=linestyle#,fillstyle#     "
    "(for shapefile import)";

// Each text carries its own tabs and line ends, since the format that joins them puts nothing in
// between; an entry without a final newline would run into the next one. The 24 entries match l[0]
// to l[23] in ix_usage(), one more than kShort because the -Q options are in this table.
constexpr Switch kLong[] = {
    {IX_GUI, "\t-x\tUsing Graphical User Interface.\n"},
    {IX_VERBOSE, "\t-v\tVerbose while reading file/tape.\n"},
    {IX_OVERWRITE, "\t-w\tOverwrite existing output file\n"},
    {IX_DEBUG, "\t-g\tDebug on\n"},
    {IX_TOC, "\t-t\tShow table of contents only\n"},
    {IX_LINE_RANGE, "\t-l line_range\n\t\tSpecify lines to read, for example:\n\t\t\t-l "
                    "1-750\n\t\tDefaults to all lines of dataset.\n"},
    {IX_CELL_RANGE, "\t-c cell_range\n\t\tSpecify range of cells to output, for "
                    "example:\n\t\t\t-c 1-200\n\t\tDefaults to all cells of dataset.\n"},
    {IX_BAND_RANGE, "\t-b band_range\n\t\tSpecify the bands to read, either a range\n\t\tindicated "
                    "by 10-20, or a comma separated list,\n\t\tor a combination of both.  For "
                    "example:\n\t\t\t-b 1,3,5-7\n\t\tDefaults to all bands of dataset.\n"},
    {IX_SENSOR, "\t-s sensor_type\n\t\tUse values found in this control file to define\n\t\tband "
                "details, cell size and so forth.\n"},
    {IX_DATUM, "\t-D geodetic_datum\n\t\tDefine the coordinate space the dataset is in\n"},
    {IX_PROJECTION,
     "\t-P geodetic_projection\n\t\tDefine the given projection of the dataset coord-space\n"},
    {IX_ROTATION, "\t-r rotation\n\t\tRotation of the dataset in its coord-space\n"},
    {IX_FILE_SKIP, "\t-f files_to_skip\n\t\tNumber of files to skip before opening "
                   "input.\n\t\tOnly valid for devices such as mag-tapes.\n"},
    {IX_QUERY, "\t-q\tQuery before starting input\n"},
    {IX_REWIND, "    -R Rewind Tape Before starting import\n"},
    {IX_DATA_TYPE,
     "\t-d data_type\n\t\tWhere data_type is one of the following:\n\t\t1 - unknown data type "
     "(sets type to unsigned 8-bit integer)\n\t\t2 - Unsigned  8-bit integer\n\t\t3 - Unsigned "
     "16-bit integer\n\t\t4 - Unsigned 32-bit integer\n\t\t5 - Signed 8-bit integer\n\t\t6 - "
     "Signed 16-bit integer\n\t\t7 - Signed 32-bit integer\n\t\t8 - IEEE 4-byte real\n\t\t9 - "
     "IEEE 8-byte real\n"},
    {IX_BYTE_ORDER, "\t-o byte_order \n\t\tByte order of input data use:\n\t\t1 - for MSB First "
                    "data\n\t\t2 - for LSB first data\n"},
    {IX_HEADER_SKIP,
     "\t-S header_skip\n\t\tNumber bytes to skip past header. Currently only used in BIL import\n"},
    {IX_INPUT_LINES, "\t-i num_lines\n\t\tNumber of lines in input dataset\n"},
    {IX_INPUT_CELLS, "\t-j num_cells\n\t\tNumber of cells per line in input dataset\n"},
    {IX_INPUT_BANDS, "\t-k num_bands\n\t\tNumber of bands in input dataset\n"},
    {IX_NULL_VALUE, "\t-n null_value\n\t\tInput data null cell value\n"},
    {IX_USAGE_AND_EXIT, "\t-?\tShow usage statement only\n"},
    {IX_GENERIC_1,
     "   -Q  import_specific_options\nFor the shapefile import these options (separated by "
     "vertical bars and enclosed in double quotes) are:\n\timportattribute=attribute_name        "
     "    (attribute to use for labels)\n\tcreatelabel=yes/no\t\t\t\t\t\t  (whether or not to use "
     "import attribute to create text labels)\n\tlabelfont=\"kestrum_font_name:font_size\"(font "
     "to use for labels)\n\tfilter=\"attribute_name=attribute_value\" (only shapes with this "
     "attribute value will be imported)\n\tcolor=R,G,B                               (color to "
     "use for imported shapes)\n\tstyle=line style#,fill style#             (line and fill "
     "styles to use for imported shapes)\n\t"},
};

// The texts of the accepted switches, empty for the others.
template <size_t N> void texts(const Switch (&table)[N], const char *(&out)[N]) {
    // Read once, so the whole table is judged by the same set even if a switch is accepted
    // meanwhile. N is deduced from both arrays, so an output array of another size than the table
    // does not compile. The results point to string literals and need no freeing.
    uint32_t accepted = kestrum::import::accepted();
    for (size_t i = 0; i < N; ++i)
        out[i] = (accepted & table[i].bit) ? table[i].text : "";
}

} // namespace

extern "C" {

// Writes the help whether or not IX_VERBOSE is selected, and returns 0 to its caller instead of
// ending the program.
int ix_usage(void) {
    bool export_mode = kestrum::import::is_selected(IX_EXPORT);
    const char *s[std::size(kShort)];
    texts(kShort, s);
    // An export reads the dataset and writes the tape or disk file, so its operands come in the
    // opposite order to those of an import.
    const char *files = export_mode ? "ds_header_file [mag_tape|disk_filename]"
                                    : "[mag_tape|disk_filename] ds_header_file";
    const char *options = (kestrum::import::accepted() & IX_GENERIC_1) ? kShortOptions : "";
    char buffer[4096];
    // The blanks between the fields are fixed, so each switch that is not accepted leaves an extra
    // blank: with only -x and -v accepted, the line shows both, then a run of blanks, then the
    // files. snprintf cuts a text that would exceed the buffer, terminator included.
    snprintf(buffer, sizeof buffer,
             "Usage:\n%s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s "
             "%s\n",
             kestrum::import::progname().c_str(), s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7],
             s[8], s[9], s[10], s[11], s[12], s[13], s[14], s[15], s[16], s[17], s[18], s[19],
             s[20], s[21], s[22], files, options);
    // Passed as an argument and not as the format, so a percent sign in the program name is
    // printed as it stands. The buffer is reused for the next two parts, so each has to be written
    // out before the next is built.
    ix_verbose_text("%s", buffer);

    // Only the export note mentions the .alg extension; the two texts are otherwise the same.
    if (export_mode)
        snprintf(buffer, sizeof buffer,
                 "\nmag_tape must be non-rewind device, such as /dev/nrst16 or "
                 "/dev/nrst17\nds_header_file must end in the extension of %s for RASTER "
                 "files\nds_header_file must end in the extension of %s for VECTOR "
                 "files\nds_header_file must end in the extension of %s for ALGORITHM or VIRTUAL "
                 "DATASET files\n\n",
                 ".kss", ".ksv", ".alg");
    else
        snprintf(buffer, sizeof buffer,
                 "\nmag_tape must be non-rewind device, such as /dev/nrst16 or "
                 "/dev/nrst17\nds_header_file must end in the extension of %s for RASTER "
                 "files\nds_header_file must end in the extension of %s for VECTOR files\n\n",
                 ".kss", ".ksv");
    ix_verbose_text("%s", buffer);

    const char *l[std::size(kLong)];
    texts(kLong, l);
    // The number of %s has to equal the number of arguments, because a missing argument is
    // undefined behaviour; it changes together with kLong.
    snprintf(buffer, sizeof buffer, "Switches:\n%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s\n",
             l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], l[8], l[9], l[10], l[11], l[12], l[13],
             l[14], l[15], l[16], l[17], l[18], l[19], l[20], l[21], l[22], l[23]);
    ix_verbose_text("%s", buffer);
    return 0;
}

} // extern "C"
