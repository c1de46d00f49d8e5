// Line objects from text files of points, and the frame of the ASCII line and well imports.
// Columns of the fixed forms (from 1): 1-12 x, 13-24 y, 25-36 label, 37-39 line code.

#include "ascii_lines.h"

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

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kestrum::imp {

namespace {

// The length test comes first because substr throws when the start lies beyond the end. A field
// cut short by the line end is returned as far as it goes, and a missing one is empty, which atof
// and atoi read as 0.
std::string column(const std::string &line, size_t first, size_t width) {
    return first < line.size() ? line.substr(first, width) : std::string();
}

// Text of nothing but blanks, tabs and carriage returns becomes empty, so the subtraction below is
// done only when there is a first and a last character to keep.
std::string trimmed(const std::string &text) {
    const size_t a = text.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return {};
    return text.substr(a, text.find_last_not_of(" \t\r") - a + 1);
}

// Tests single characters, not the form of a number: "1-2" or "e" passes here, so free_point
// checks again with strtod.
bool numeric_char(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

// The line being built and the objects it becomes.
class LineBuilder {
  public:
    LineBuilder(LineForm form, int coordtype, ObjectSink *sink)
        : form_(form), coordtype_(coordtype), sink_(sink) {}

    bool open() const { return open_; }
    // A line still open is ended first, closed only if it returned to its first point. That is how
    // a contour without an end code finishes when the next label begins.
    void start(const std::string &label) {
        if (open_)
            finish(same_ends());
        open_ = true;
        label_ = label;
    }
    // A point with no line open starts one under the last label. The free form depends on this,
    // since read_free never calls start. The extremes are widened here, before it is known whether
    // the object can be made.
    void add(double x, double y, Extremes *extremes) {
        if (!open_)
            start(label_);
        if (ix_selected_debug()) {
            if (form_ == LineForm::free)
                ix_verbose_text("Adding point nr %d of value %lf %lf\n",
                                static_cast<int>(points_.size()) + 1, x, y);
            ix_verbose_text("Points are %lf %lf\n", x, y);
        }
        points_.push_back(KSVDPoint{x, y});
        extremes->add(x, y);
    }
    // Ends the open line: closed when asked, else (but in the free form) when it returns to its
    // first point.
    void end(bool closed) {
        if (open_)
            finish(closed);
    }
    // Ends a line that the input left open, with the same closing test as start uses.
    void end_at_file_end() {
        if (open_)
            finish(same_ends());
    }
    int finished() const { return count_; }

  private:
    // The comparison is exact, and a single point does not count as returning to itself. Points
    // (10 20), (30 20), (30 40), (10 20) give true, while a last point of (10 20.001) gives false.
    // It is asked only when a new start or the file end finishes the line; end() passes on its own
    // flag instead.
    bool same_ends() const {
        return form_ != LineForm::free && points_.size() > 1 &&
               points_.front().x == points_.back().x && points_.front().y == points_.back().y;
    }

    // Turns the collected points into one object and leaves the builder empty for the next line.
    // The count goes up before the object is tried, so finished() includes lines that were ignored
    // or failed.
    void finish(bool closed) {
        open_ = false;
        ++count_;
        if (form_ == LineForm::free) {
            if (ix_selected_verbose())
                ix_verbose_text("Adding line no. %d\r", count_);
        } else if (ix_selected_debug()) {
            ix_verbose_text("Adding line no. %d\n", count_);
        }
        if (points_.empty()) {
            ix_error_text("WARNING: No points for polyline; Element ignored\n");
            return;
        }
        // Starts as null so that the failure branch can tell whether there is an object to free:
        // vs_poly may fail before giving one, or vs_poly_pts may fail after it.
        VectorObject *o = nullptr;
        if (vs_poly(&o) != 0 || vs_poly_pts(o, coordtype_, static_cast<int>(points_.size()),
                                            points_.data(), 0, 0) != 0) {
            ix_error_text("%s: WARNING: Error occurred during creation of POLY object\n", progname);
            if (o)
                vf_obj(o);
            points_.clear();
            return;
        }
        // Without this the next line would begin with the points of this one. The failure branch
        // clears them for the same reason.
        points_.clear();
        if (form_ == LineForm::contour && !label_.empty())
            v_set_attrib(o, label_.c_str(), 0);
        if (closed)
            o->poly.closed = 1;
        // The bounds are set last, when the points and the closed flag are in place. After put the
        // object is not used or freed here.
        v_set_bounds(o, coordtype_);
        sink_->put(o);
    }

    LineForm form_;
    int coordtype_;
    ObjectSink *sink_;
    std::vector<KSVDPoint> points_;
    std::string label_;
    bool open_ = false;
    int count_ = 0;
};

// A contour record: false when the line is not a point (other characters, or too short).
bool contour_record(const std::string &line, double *x, double *y, std::string *label, int *code) {
    // The whole line is tested, label and code columns included, so a heading or a line with
    // letters other than E and e is passed over rather than read as zeros.
    for (char c : line)
        if (!numeric_char(c) && c != ' ' && c != '\t' && c != '\r')
            return false;
    // The label field begins at column 25, so 32 characters guarantee eight columns of it. The
    // code needs all of columns 37 to 39: a line of 38 characters still counts as a point, but
    // with code 0.
    if (line.size() < 32)
        return false;
    *x = std::atof(column(line, 0, 12).c_str());
    *y = std::atof(column(line, 12, 12).c_str());
    *label = trimmed(column(line, 24, 12));
    *code = line.size() > 38 ? std::atoi(column(line, 36, 3).c_str()) : 0;
    return true;
}

// Code 1 starts a line, 2 continues it, 3 ends it open and 4 ends it closed; with another code the
// label decides. Four records with codes 1, 2, 2, 4 give one closed line of four points.
void read_contours(FILE *in, LineBuilder *lines, Extremes *extremes) {
    std::string line, label, current;
    bool have_current = false;
    while (read_joined_line(in, &line, 1024)) {
        if (blank_line(line))
            continue;
        double x = 0, y = 0;
        int code = 0;
        if (!contour_record(line, &x, &y, &label, &code))
            continue;
        if (code == 1) {
            lines->start(label);
            current = label;
            have_current = true;
        } else if (code < 2 || code > 4) {
            // Labels are compared as numbers, so "100" and "100.0" belong to the same line.
            // have_current makes the first such record start a line even if its label is empty or
            // 0, which would equal the empty current.
            if (!have_current || std::atof(label.c_str()) != std::atof(current.c_str())) {
                lines->start(label);
                current = label;
                have_current = true;
            } else if (!lines->open()) {
                // The label is unchanged but an end code has finished the line, so the point opens
                // another line with the same label.
                lines->start(current);
            }
        } else if (!lines->open()) {
            // Codes 2 to 4 with no line open start one under the record's own label, so the point
            // is kept.
            lines->start(label);
        }
        lines->add(x, y, extremes);
        // This follows add because the record with the end code carries the last point of its
        // line. Code 3 leaves the line open even when its ends meet.
        if (code == 3 || code == 4)
            lines->end(code == 4);
    }
}

// Code 6 starts a line, 7 continues it and 8 adds the last point and closes it, so records 6, 7, 8
// give a closed triangle. Labels are not read.
void read_coded(FILE *in, LineBuilder *lines, Extremes *extremes) {
    std::string line;
    while (read_joined_line(in, &line, 1024)) {
        if (blank_line(line))
            continue;
        // A line too short for the code columns gets code 0 and is dropped by the range test
        // below.
        const int code = line.size() > 38 ? std::atoi(column(line, 36, 3).c_str()) : 0;
        if (code < 6 || code > 8)
            continue;
        if (code == 6)
            lines->start({});
        lines->add(std::atof(column(line, 0, 12).c_str()), std::atof(column(line, 12, 12).c_str()),
                   extremes);
        if (code == 8)
            lines->end(true);
    }
}

// A numeric field of the free form from `at`: its end.
size_t field_end(const char *text, size_t at) {
    // The terminating null is not a numeric character, so the scan stops at the end of the text at
    // the latest.
    while (numeric_char(text[at]))
        ++at;
    return at;
}

bool separator(char c) {
    return c == ' ' || c == '\t' || c == ',';
}

// A point line of the free form: two numeric fields separated by blanks, tabs and commas, the
// second ended by a separator or the line end.
bool free_point(const char *text, double *x, double *y) {
    size_t a = 0;
    while (text[a] == ' ' || text[a] == '\t')
        ++a;
    const size_t a_end = field_end(text, a);
    // The first field must be followed by a separator, so a line with a single number is a
    // delimiter, as is one with a unit attached such as "10m 20".
    if (a_end == a || !separator(text[a_end]))
        return false;
    size_t b = a_end;
    // A run of separators counts as one: "10, 20" gives 10 and 20. What follows the second field
    // and its separator is ignored, so "10 20 30" gives the same point.
    while (separator(text[b]))
        ++b;
    const size_t b_end = field_end(text, b);
    const char after = text[b_end];
    if (b_end == b || !(separator(after) || after == '\n' || after == '\r' || after == 0))
        return false;
    // The fields are copied out so that strtod must use up the whole string: a remainder, as in
    // "1-2" or "1e", then shows that the field is no number.
    const std::string first(text + a, a_end - a), second(text + b, b_end - b);
    char *end = nullptr;
    *x = std::strtod(first.c_str(), &end);
    if (*end)
        return false;
    *y = std::strtod(second.c_str(), &end);
    return *end == 0;
}

// A line that is not a point, blank ones included, acts as a delimiter. No start is needed,
// because the next point opens a new line by itself.
void read_free(FILE *in, LineBuilder *lines, Extremes *extremes, int64_t size) {
    char piece[1024];
    while (std::fgets(piece, sizeof piece, in)) {
        double x = 0, y = 0;
        if (free_point(piece, &x, &y)) {
            lines->add(x, y, extremes);
        } else {
            if (ix_selected_debug())
                ix_verbose_text("Delimeter\n");
            // Several delimiters in a row do no harm, since end does nothing when no line is open.
            // Lines of this form stay unclosed.
            lines->end(false);
        }
        // An unknown size (-1) or an empty file shows no progress, which also keeps the division
        // from having a zero divisor. At byte 500 of 2,000 the gauge is set to 25.
        if (size > 0 && ix_selected_gui())
            ix_update_gauge(static_cast<int>(static_cast<double>(std::ftell(in)) * 100.0 /
                                             static_cast<double>(size)));
    }
}

} // namespace

int read_ascii_lines(FILE *in, LineForm form, int coordtype, ObjectSink *sink, Extremes *extremes,
                     int64_t size) {
    LineBuilder lines(form, coordtype, sink);
    switch (form) {
    case LineForm::contour:
        read_contours(in, &lines, extremes);
        break;
    case LineForm::coded:
        read_coded(in, &lines, extremes);
        break;
    case LineForm::free:
        read_free(in, &lines, extremes, size);
        break;
    }
    // The last line often has no end code, new label or delimiter after it; without this call its
    // points would be lost.
    lines.end_at_file_end();
    return lines.finished();
}

namespace {

// One switch mask, handed to run_ix_program by all four programs below.
constexpr uint32_t kLineSwitches = 0x2707;

// What the ASCII line and well programs share around their readers.
int run_line_import(IxRun &ix, int argc, char **argv, LineForm form, bool wells) {
    const bool free_form = !wells && form == LineForm::free;
    // A result of 0 or more is the exit status and ends the program here; a negative one means
    // that the import goes on.
    const int parsed = ix.parse(argc, argv);
    if (parsed >= 0)
        return parsed;
    if (!free_form && ix_selected_gui())
        ix_update_gauge(0);
    VectorOutput out(ix);
    if (!out.open("ASCII Line"))
        return 1;
    DatasetHeader *h = ix.header;
    if (!out.fill())
        return 1;
    // The old string is freed before its pointer is replaced, as with the description below. Both
    // new strings come from strsave, so the header can free them in the same way.
    safe_free(h->Version);
    h->Version = strsave("4.1");
    h->keep_version = 1;
    h->vectorinfo.Type = VecType_KSVEC;
    h->ByteOrder = 1;
    safe_free(h->Description);
    h->Description =
        strsave(free_form ? "Obtained from an ASCII Line file" : "Obtained from an ASCII file");
    CoordSpace &cs = h->coordspace;
    // The datum may be null, which counts as not RAW and therefore gives the EN type below. With a
    // RAW datum the free form keeps the coordinate type that the header already has.
    const bool raw = cs.datum && std::strcmp(cs.datum, "RAW") == 0;
    if (!raw)
        cs.coordinate_type = CoordSys_EN;
    else if (!free_form)
        cs.coordinate_type = CoordSys_RAW;
    Extremes extremes;
    if (wells) {
        const double diameter = ask_well_diameter(ix.program);
        read_landmark_wells(out.in, diameter, out.coordtype(), &out, &extremes);
    } else {
        read_ascii_lines(out.in, form, out.coordtype(), &out, &extremes, regular_file_size(out.in));
    }
    if (ix_selected_debug())
        ix_verbose_text("EOF\nImported all lines\n");
    // The free form reports 100 before the output is finished; the other forms do so further down,
    // and only when finishing succeeded.
    if (free_form && ix_selected_gui())
        ix_update_gauge(100);
    const int status = out.finish(extremes, cs.coordinate_type == CoordSys_EN);
    if (status == 0 && !free_form && ix_selected_gui())
        ix_update_gauge(100);
    return status;
}

// run_ix_program takes a function without a form argument, so each form has a small function that
// fixes it.
int run_contour(IxRun &ix, int argc, char **argv) {
    return run_line_import(ix, argc, argv, LineForm::contour, false);
}
int run_free(IxRun &ix, int argc, char **argv) {
    return run_line_import(ix, argc, argv, LineForm::free, false);
}
int run_coded(IxRun &ix, int argc, char **argv) {
    return run_line_import(ix, argc, argv, LineForm::coded, false);
}
// The contour form has no effect here, because with wells set the line reader is not called.
int run_wells(IxRun &ix, int argc, char **argv) {
    return run_line_import(ix, argc, argv, LineForm::contour, true);
}

} // namespace

int imp_ascii_lines_main(int argc, char **argv, LineForm form) {
    const char *names[] = {"imp_asciiline", "imp_asciiline2", "imp_asciiline3"};
    switch (form) {
    case LineForm::free:
        return run_ix_program(argc, argv, names[1], kLineSwitches, run_free);
    case LineForm::coded:
        return run_ix_program(argc, argv, names[2], kLineSwitches, run_coded);
    case LineForm::contour:
        break;
    }
    // The contour form leaves the switch by its break and ends up here. The names are not in the
    // order of the enum, so the cases pick them by index.
    return run_ix_program(argc, argv, names[0], kLineSwitches, run_contour);
}

int imp_landmark_main(int argc, char **argv) {
    return run_ix_program(argc, argv, "imp_landmark", kLineSwitches, run_wells);
}

} // namespace kestrum::imp
