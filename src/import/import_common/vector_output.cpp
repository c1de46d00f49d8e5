// The output of the ix-framework vector imports.

#include "vector_output.h"

#include "ix_run.h"

#include "kestrum/import/import_control.h"
#include "kestrum/import/import_headers.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/import/output_name.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"

#include <cstring>

#include <sys/stat.h>

namespace kestrum::imp {

// Gathers the bounds of imported points and manages the vector dataset they are written to. A
// reader passes objects to put and points to an Extremes, which finish turns into the header's
// extents. VectorOutput works in the order open, fill, put, finish, because open sets the header
// name and file handle that the later steps use. A failure in fill or finish cleans up by itself,
// whereas after a failed put the caller has to call abandon.
void Extremes::add(double x, double y) {
    if (!any) {
        min_x = max_x = x;
        min_y = max_y = y;
        any = true;
        return;
    }
    if (x < min_x)
        min_x = x;
    if (x > max_x)
        max_x = x;
    if (y < min_y)
        min_y = y;
    if (y > max_y)
        max_y = y;
}

// With points (2, 5) and (8, 1), top_is_max_y gives corners (2, 5) and (8, 1); otherwise they are
// (2, 1) and (8, 5).
void Extremes::set(Extents *e, bool top_is_max_y) const {
    e->TopLeftCorner = Dscoord{min_x, top_is_max_y ? max_y : min_y, 0};
    e->BottomRightCorner = Dscoord{max_x, top_is_max_y ? min_y : max_y, 0};
}

VectorOutput::~VectorOutput() {
    // The text input stays open until here, as neither finish nor abandon closes it.
    if (in)
        std::fclose(in);
    ec_vector(file_);
}

int VectorOutput::coordtype() const {
    return run_.header->coordspace.coordinate_type;
}

bool VectorOutput::open(const char *input_kind) {
    DatasetHeader *h = run_.header;
    const kestrum::import::OutputName &name = kestrum::import::ix_output_name();
    const std::string &data = name.data;
    header_name_ = name.vector_header();
    struct stat st {};
    // Returning before outputs_ is given the names keeps the existing dataset out of reach of a
    // later removal.
    if (stat(header_name_.c_str(), &st) == 0 && !ix_selected_overwrite()) {
        ix_error_text("Output dataset header file %s already exists, and no overwrite "
                      "switch.\t\nPlease specify overwrite switch -w, and rerun the import.\n",
                      header_name_.c_str());
        return false;
    }
    const char *input = run_.control->file_name ? run_.control->file_name : "";
    // Checked before the files are named: a failed import removes what it named.
    if (!output_is_not_input(input, header_name_.c_str(), data.c_str()))
        return false;
    outputs_.name(run_.program, header_name_, data);
    // Set before eo_vector, which receives this header.
    h->vectorinfo.Type = VecType_KSVEC;
    bool ok = true;
    if (eo_vector(&file_, h, "w") != 0) {
        ix_error_text("%s: Unable to open the VECTOR data file [%s]\n", run_.program, data.c_str());
        ok = false;
    } else if (!(in = std::fopen(input, "re"))) {
        // The data file is already open if the input cannot be opened, so the shared failure path
        // below closes and removes it.
        ix_error_text("%s: Unable to open the %s data file [%s]\n", run_.program, input_kind,
                      input);
        ok = false;
    }
    if (!ok) {
        ix_error_text("%s: ERROR: Unable to open files\n", run_.program);
        abandon();
        return false;
    }
    if (ix_selected_verbose()) {
        ix_verbose_text("Input file name is %s\n", input);
        ix_verbose_text("Output Vector file name is %s\n", data.c_str());
        ix_verbose_text("Output ksv file name is %s\n", header_name_.c_str());
        ix_verbose_text("Opened files OK\n");
    }
    return true;
}

bool VectorOutput::fill() {
    run_.header->DataType = DataType_Vector;
    if (fill_dshdr_import(run_.control, run_.header, nullptr) != 0) {
        ix_error_text("%s: ERROR: Occurred during fill of data structure\n", run_.program);
        abandon();
        return false;
    }
    return true;
}

bool VectorOutput::put(VectorObject *object) {
    // The result is saved first because the object is freed whether or not it was written; callers
    // must not use it afterwards.
    const bool ok = vp_obj(file_, object) == 0;
    vf_obj(object);
    return ok;
}

int VectorOutput::finish(const Extremes &extremes, bool top_is_max_y) {
    DatasetHeader *h = run_.header;
    extremes.set(&h->vectorinfo.extents, top_is_max_y);
    const bool verbose = ix_selected_verbose() != 0;
    if (verbose)
        ix_verbose_text("Writing %s header\n", ".ksv");
    // The extents must be in the header by now, since this writes it out.
    if (put_dshdr_import(h, header_name_.c_str()) != 0) {
        abandon();
        return 1;
    }
    if (verbose) {
        ix_verbose_text("Import was successful\n");
        ix_verbose_text("Closing files\n");
    }
    const int closed = ec_vector(file_);
    // Cleared before the result is tested, so the destructor cannot close the same handle again,
    // even after a failed close.
    file_ = nullptr;
    if (closed != 0) {
        ix_error_text("%s: %s\n", run_.program, KSS_error_text());
        outputs_.remove();
        return 1;
    }
    return 0;
}

void VectorOutput::abandon() {
    ec_vector(file_);
    file_ = nullptr;
    outputs_.remove();
}

// With piece 5, "abcdefg\n" arrives as "abcd" and "efg\n" and is joined to "abcdefg". An empty
// line returns true with empty text, and a last line without a newline is still returned. The
// piece must be at least 2 for fgets to make progress.
bool read_joined_line(FILE *in, std::string *line, int piece) {
    line->clear();
    std::string buffer(static_cast<size_t>(piece), '\0');
    while (std::fgets(buffer.data(), piece, in)) {
        const size_t n = std::strlen(buffer.c_str());
        line->append(buffer.data(), n);
        if (n > 0 && buffer[n - 1] == '\n') {
            line->pop_back();
            return true;
        }
    }
    return !line->empty();
}

bool blank_line(const std::string &line) {
    // A carriage return is not counted as blank, so the "\r" left of an empty CRLF line gives
    // false.
    return line.find_first_not_of(" \t") == std::string::npos;
}

} // namespace kestrum::imp
