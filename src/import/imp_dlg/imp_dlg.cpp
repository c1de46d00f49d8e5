// DLG-3 files: the DLG reader decodes the records; here the variant is chosen, the header
// reported, the coordinate space and extents set and the objects written.

#include "imp_dlg.h"

#include "classic_run.h"
#include "import_common.h"

#include "kestrum/import/import_framework.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/angles.h"
#include "kestrum/vector/dlg.h"
#include "kestrum/vector/vector_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kestrum::imp {

namespace {

using kestrum::text::format_text;

// The values index the sources and descriptions arrays in run_dlg, so their order must match those
// arrays.
enum class Variant { standard, optional, optional2 };

const char *variant_name(Variant v) {
    switch (v) {
    case Variant::standard:
        return "STANDARD";
    case Variant::optional:
        return "OPTIONAL";
    case Variant::optional2:
        break;
    }
    return "OPTIONAL Type 2";
}

// A DDDMMMSSS packed angle as "%4d:%02d:%d degrees (radians)".
std::string packed_angle(double packed) {
    // For -96030000 the degrees are -96 and the rest is 30000, giving minutes 30 and seconds 0.
    // The absolute value keeps the sign on the degrees alone. The radians are worked out from the
    // text, so both forms shown agree.
    const long number = static_cast<long>(packed);
    const long degrees = number / 1000000, rest = std::labs(number % 1000000);
    std::string dms = format_text("%4ld:%02ld:%ld", degrees, rest / 1000, rest % 1000);
    return dms + format_text(" degrees (%.12f\tradians)", dmsstr_to_d(dms.c_str()) * M_PI / 180.0);
}

// The first category's count at index (the reader keeps the counts of the category record).
int category_count(const DlgInfo &s, Variant v, int what) {
    // A header without categories shows counts of 0 instead of reading through a null pointer.
    if (s.n_categories < 1 || !s.categories)
        return 0;
    // nodes, areas, lines: optional records at 25-30/31-36, 41-46/47-52, 57-62/63-68.
    static const int kOptional[3] = {2, 6, 11};
    static const int kStandard[3] = {1, 3, 5};
    // what is 0 for nodes, 1 for areas and 2 for lines, and picks the slot in either table. Lines
    // are therefore value 5 in the standard format and value 11 in the optional ones.
    return s.categories[0].values[v == Variant::standard ? kStandard[what] : kOptional[what]];
}

void print_contents(const DlgInfo &s, Variant v) {
    std::string t;
    // Each call replaces t by what build_str returns, so the print at the end shows the text
    // returned for the last line.
    const auto add = [&t](const std::string &line) { t = build_str(line.c_str()); };
    add(format_text("------- DLG-3 %s Table of Contents: ---------------\n", variant_name(v)));
    add(format_text(" Description:           \n  %s\n", s.banner));
    add(format_text(" Cartographic Unit:     %s\n", s.name));
    add(format_text(" Source/Revision Date:  %s\n", s.date));
    add(format_text(" Original Scale:        1:%d\n", std::atoi(s.scale)));
    add(format_text(" DLG Level Code:        %d\n", s.level_code));
    add(format_text(" Planimetric Reference: %d\t(1=UTM 3=Albers Conical Equal Area)\n",
                    s.reference_system));
    add(format_text(" Planimetric Zone Code: %d\t(9999 => Albers Equal Area)\n", s.zone));
    add(format_text(" Planimetric Units:     %d\t(2=meters)\n", s.units));
    add(format_text(" Resolution(m):         %f\n", s.resolution / 100));
    add(format_text(" Actual Nodes:          %d\n", category_count(s, v, 0)));
    add(format_text("   \"    Areas:          %d\n", category_count(s, v, 1)));
    add(format_text("   \"    Lines:          %d\n", category_count(s, v, 2)));
    // Projection parameters are listed for the Albers system only, and the four angles among them
    // only for the optional formats.
    if (s.reference_system == 3) {
        add("\nProjection Parameters:\n");
        add(" Spheroid parameters:                 Clarke 1866\n");
        add(format_text(" SemiMajor axis of ellipsoid:         %.12f\n", s.projection[0]));
        // The parameter is the square of the eccentricity, hence the root. fabs keeps a negative
        // value from giving NaN.
        add(format_text(" Eccentricity of ellipsoid:           %.12f\n",
                        std::sqrt(std::fabs(s.projection[1]))));
        if (v != Variant::standard) {
            add(format_text(" Latitude of 1st std. parallel:     %s\n",
                            packed_angle(s.projection[2]).c_str()));
            add(format_text(" Latitude of 2nd std. parallel:     %s\n",
                            packed_angle(s.projection[3]).c_str()));
            add(format_text(" Longitude of Central Meridian:     %s\n",
                            packed_angle(s.projection[4]).c_str()));
            add(format_text(" Latitude of Projection origon:     %s\n",
                            packed_angle(s.projection[5]).c_str()));
        }
        add(format_text(" False Easting:                       %.12f\n", s.projection[6]));
        add(format_text(" False Northing:                      %.12f\n", s.projection[7]));
    }
    add("--------------------------------------------------\n");
    ix_verbose_text("%s", t.c_str());
}

// Removes blanks at both ends, but no tabs or line ends. An all-blank text has to be caught first,
// because substr throws when it starts at npos.
std::string trimmed(const char *text) {
    std::string s = text;
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The datum and projection of the output when neither -D nor -P was given.
void default_space(import_info *info, const DlgInfo &s) {
    // Either option alone turns off both defaults, so a datum given by the user is never paired
    // with a projection chosen here.
    if (info->datum_or_projection_given)
        return;
    kestrum::text::set_out(&info->datum, "NAD27");
    // Zone 15 gives "NUTM15".
    if (s.reference_system == 1) {
        kestrum::text::set_out(&info->projection, format_text("NUTM%d", s.zone).c_str());
    } else if (s.reference_system == 3) {
        const std::string name = s.name;
        // The Albers projection depends on the region, which is looked for in capitals within the
        // unit's name; a name with neither word gets the one for the USA. For other reference
        // systems only the datum is set.
        kestrum::text::set_out(&info->projection,
                               name.find("ALASKA") != std::string::npos   ? "ALDLGAL"
                               : name.find("HAWAII") != std::string::npos ? "ALDLGHAW"
                                                                          : "ALDLGUSA");
    }
}

// Releases the reader's memory on every way out of run_dlg. The state starts zeroed because the
// destructor can also run before init_dlg has been reached.
struct Reader {
    DlgInfo state{};
    ~Reader() { free_dlg(&state); }
};

// Reads the first record to learn the variant, then the header, then writes each node and line as
// its record is decoded. The three stages share one descriptor and one DlgInfo, so they must run
// in this order.
int run_dlg(import_info *info, int argc, char **argv) {
    if (!start_classic_import(info, argc, argv, DataType_Vector, kSkipFiles | kKindBeforeArgs))
        return 1;
    OwnedFd input;
    if (!open_input_fd(info, &input.fd))
        return 1;
    char record[145];
    Reader reader;
    DlgInfo &s = reader.state;
    const bool first = dlg_gets(record, 0, input.fd) != nullptr;
    // haveSTD is looked at only after the first record has been read: 1 means standard, 0 optional
    // and anything else optional type 2.
    const Variant variant = haveSTD == 1   ? Variant::standard
                            : haveSTD == 0 ? Variant::optional
                                           : Variant::optional2;
    const char *sources[] = {"Source: DLG-3 STANDARD Format\n", "Source: DLG-3 OPTIONAL Format\n",
                             "Source: DLG-3 OPTIONAL Type 2 Format\n"};
    ix_verbose_text("%s", sources[static_cast<int>(variant)]);
    const int64_t size = regular_file_size(input.fd);
    ix_verbose_text("Reading header file...\n");
    init_dlg(&s);
    // A failed first read is acted on here and counts as a header failure, so no header reader
    // runs on an empty input.
    const int head = !first                         ? 1
                     : variant == Variant::standard ? read_std_dlg_head(input.fd, &s)
                                                    : read_dlg_head(input.fd, &s);
    if (head != 0) {
        import_message(info, "Problem in initial read of dlg file\n");
        return 1;
    }
    const char *descriptions[] = {"USGS Digital Line Graph (DLG-3) STANDARD Format vector data",
                                  "USGS Digital Line Graph (DLG-3) OPTIONAL Format vector data",
                                  "USGS Digital Line Graph (DLG-3) OPTIONAL Type 2 vector data"};
    kestrum::text::set_out(&info->title, descriptions[static_cast<int>(variant)]);
    // Needs the zone and name from the header just read, and has to come before the datum and
    // projection are copied into the output header below.
    default_space(info, s);
    Outputs outputs;
    // A status of 0 or more ends the run with that status; a negative one means carry on.
    if (const int status = open_classic_output(
            info, [&] { print_contents(s, variant); }, &outputs, false);
        status >= 0)
        return status;

    DatasetHeader *h = info->output_header;
    h->vectorinfo.Type = VecType_KSVEC;
    h->vectorinfo.FileFormat = VecFormat_ASCII;
    CoordSpace &cs = h->coordspace;
    cs.coordinate_type = CoordSys_EN;
    kestrum::text::set_out(&cs.datum, info->datum);
    kestrum::text::set_out(&cs.projection, info->projection);
    // The extents start as the first control point and grow to take in the others. Northings
    // increase upwards, so the top left corner takes the smallest x and the largest y: points
    // (500000, 4200000) and (510000, 4210000) give a top left of (500000, 4210000).
    double min_x = s.control[0].x, max_x = min_x, min_y = s.control[0].y, max_y = min_y;
    for (const DlgControlPoint &cp : s.control) {
        min_x = std::fmin(min_x, cp.x);
        max_x = std::fmax(max_x, cp.x);
        min_y = std::fmin(min_y, cp.y);
        max_y = std::fmax(max_y, cp.y);
    }
    h->vectorinfo.extents.TopLeftCorner = Dscoord{min_x, max_y, 0};
    h->vectorinfo.extents.BottomRightCorner = Dscoord{max_x, min_y, 0};
    // A failure here skips the loop and still reaches finish_classic_import, as outputs already
    // exist.
    bool ok = import_open_ds(info) == 0;
    std::string unit = trimmed(s.name);
    // The trimmed name is a separate string, so snprintf never copies from the buffer it is
    // writing to.
    std::snprintf(s.name, sizeof s.name, "%s", unit.c_str());
    if (info->verbose)
        import_message(info, "Detail: <%s>\n", s.name);
    int counts[3] = {0, 0, 0};
    const int verbosity = info->verbose;
    while (ok) {
        const int kind = variant == Variant::standard ? read_std_ascii_dlg(input.fd, &s, verbosity)
                                                      : read_ascii_dlg(input.fd, &s, verbosity);
        if (kind == 0)
            break;
        // Reset for each record. An area is counted but leaves the pointer null, so nothing is
        // written for it.
        VectorObject *object = nullptr;
        if (kind == 1) {
            ++counts[0];
            convert_node2point(&object, &s, 0);
        } else if (kind == 2) {
            ++counts[1];
        } else if (kind == 3) {
            ++counts[2];
            convert_line2poly(&object, &s, 0);
        }
        if (object) {
            vp_obj(info->vector, object);
            vf_obj(object);
        }
        if (size > 0 && info->gui) {
            // Seeking by 0 from the current place only asks for the position and moves nothing. An
            // input of unknown size has no gauge until the final 100.
            const off_t at = lseek(input.fd, 0, SEEK_CUR);
            ix_update_gauge(
                static_cast<int>(static_cast<double>(at) * 100.0 / static_cast<double>(size)));
        }
    }
    if (info->verbose) {
        import_message(info, "This file contained:\n");
        import_message(info, "  %d nodes, %d areas, and %d lines\n", counts[0], counts[1],
                       counts[2]);
    }
    if (info->gui)
        ix_update_gauge(100);
    // The vector output is closed only if all went well so far, and a failed close fails the
    // import.
    ok = ok && close_vector_output(info);
    return finish_classic_import(info, ok, outputs);
}

} // namespace

int imp_dlg_main(int argc, char **argv) {
    return run_classic_program(run_dlg, argc, argv);
}

} // namespace kestrum::imp
