// Ground-truth points for confusion matrices.

#include "ground_truth.h"

#include "ix_run.h"
#include "vector_output.h"

#include "kestrum/import/import_control.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_object.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kestrum::imp {

double ground_truth_angle(const char *word) {
    double parts[3] = {0, 0, 0};
    const char *p = word;
    // Parts that are missing stay 0, so "12" and "12:30" go through the same sum as three full
    // parts.
    for (int i = 0; i < 3; ++i) {
        parts[i] = std::atof(p);
        p = std::strchr(p, ':');
        if (!p)
            break;
        ++p;
    }
    double whole = 0;
    const double minutes = std::modf(std::fabs(parts[1]) / 60.0, &whole);
    const double seconds = std::modf(std::fabs(parts[2]) / 3600.0, &whole);
    // The sign is read from the text because "-0" converts to a zero that does not compare as
    // negative. "-0:30" thus gives -0.5 degrees, and "-10:30:36" gives -10 - 0.5 - 0.01 = -10.51.
    const bool negative = word[0] == '-';
    const double degrees = negative ? parts[0] - minutes - seconds : parts[0] + minutes + seconds;
    return degrees * M_PI / 180.0;
}

namespace {

// The next word of blanks-separated text from *at; empty at the end.
std::string next_word(const std::string &line, size_t *at) {
    // *at is left just behind the word, on the blank or at the end of the line, so repeated calls
    // walk through the words; once the end is reached, further calls return empty strings.
    const size_t a = line.find_first_not_of(" \t", *at);
    if (a == std::string::npos) {
        *at = line.size();
        return {};
    }
    size_t b = line.find_first_of(" \t", a);
    if (b == std::string::npos)
        b = line.size();
    *at = b;
    return line.substr(a, b - a);
}

} // namespace

// Each line stands alone: one that lacks a part, or whose object cannot be created, is passed over
// and reading goes on. The count and the extremes cover only points handed to the sink.
int read_ground_truth(FILE *in, bool geographic, int coordtype, ObjectSink *sink,
                      Extremes *extremes) {
    const bool debug = ix_selected_debug() != 0;
    std::string line;
    int made = 0;
    while (read_joined_line(in, &line, 1024)) {
        if (debug)
            ix_verbose_text("Line is %s\n", line.c_str());
        size_t at = 0;
        const std::string xs = next_word(line, &at);
        if (!geographic && !xs.empty())
            ix_verbose_text("x_str:%s\n", xs.c_str());
        const std::string ys = xs.empty() ? std::string() : next_word(line, &at);
        if (!geographic && !ys.empty())
            ix_verbose_text("y_str:%s\n", ys.c_str());
        // Blank lines end here too; the reason is shown only in debug mode.
        if (xs.empty() || ys.empty()) {
            if (debug && xs.empty())
                ix_verbose_text("Incorrect format - Could not get x coordinate. Format is "
                                "x_coord<sp>y_coord<sp>attibute string <nl>");
            else if (debug)
                ix_verbose_text("Incorrect format - Could not get y coordinate. Format is "
                                "x_coord<sp>y_coord<sp>attibute string <nl>");
            continue;
        }
        // atof yields 0 for a word that is not a number, so such a line still makes a point if it
        // has a class.
        const double x = geographic ? ground_truth_angle(xs.c_str()) : std::atof(xs.c_str());
        const double y = geographic ? ground_truth_angle(ys.c_str()) : std::atof(ys.c_str());
        if (debug)
            ix_verbose_text(
                geographic ? "Points are (radians) %lf %lf\n" : "Points are ARE %lf %lf\n", x, y);
        // The class is all the text after y, with its inner blanks: "150.5 -33.2 open forest"
        // gives "open forest".
        const size_t attribute = line.find_first_not_of(" \t", at);
        if (attribute == std::string::npos) {
            if (debug)
                ix_verbose_text("Attribute string is: NULL\n");
            continue;
        }
        const char *text = line.c_str() + attribute;
        if (debug)
            ix_verbose_text("Attribute string is: %s\n", text);
        if (ix_selected_verbose())
            ix_verbose_text("Adding point no. %d\n", made + 1);
        VectorObject *point = nullptr;
        if (vs_point(&point, coordtype, x, y) != 0 || !point) {
            ix_error_text("%s: WARNING: Error occurred during creation of POINT object\n",
                          progname);
            continue;
        }
        v_set_attrib(point, text, 0);
        // Attribute and bounds are set before put, after which the point is not touched here.
        v_set_bounds(point, coordtype);
        sink->put(point);
        // Takes the same units as the object: radians for geographic input, plane coordinates
        // otherwise.
        extremes->add(x, y);
        ++made;
    }
    if (debug)
        ix_verbose_text("EOF\nImported all points\n");
    return made;
}

namespace {

// run_ix_program is given run_ground_truth without further arguments, so the choice between the
// two programs travels through this variable. It must be set before that call.
bool g_geographic = false;

int run_ground_truth(IxRun &ix, int argc, char **argv) {
    const int parsed = ix.parse(argc, argv);
    if (parsed >= 0)
        return parsed;
    // This one object supplies the input stream, receives the points as the sink and writes the
    // result in finish.
    VectorOutput out(ix);
    if (!out.open("ASCII point") || !out.fill())
        return 1;
    DatasetHeader *h = ix.header;
    CoordSpace &cs = h->coordspace;
    // Only the placeholder "RAW" is replaced by a default projection or datum; a name that was
    // really given stays. The old string is freed before the pointer takes a new one.
    if (g_geographic) {
        cs.coordinate_type = CoordSys_LL;
        if (cs.projection && std::strcmp(cs.projection, "RAW") == 0) {
            safe_free(cs.projection);
            cs.projection = strsave("TMAMG54");
        }
        if (cs.datum && std::strcmp(cs.datum, "RAW") == 0) {
            safe_free(cs.datum);
            cs.datum = strsave("AGD66");
        }
    } else if (cs.datum && std::strcmp(cs.datum, "RAW") != 0) {
        cs.coordinate_type = CoordSys_EN;
    }
    safe_free(h->Description);
    h->Description = strsave("Obtained from a Ground Truth File for use in Confusion Matrices");
    h->ByteOrder = 1;
    Extremes extremes;
    read_ground_truth(out.in, g_geographic, out.coordtype(), &out, &extremes);
    // The flag is true for geographic input and for plane input whose coordinate type is eastings
    // and northings.
    return out.finish(extremes, g_geographic || cs.coordinate_type == CoordSys_EN);
}

} // namespace

int imp_groundtruth_main(int argc, char **argv, bool geographic) {
    g_geographic = geographic;
    return run_ix_program(argc, argv, geographic ? "imp_groundtruth2" : "imp_groundtruth", 0x2707,
                          run_ground_truth);
}

} // namespace kestrum::imp
