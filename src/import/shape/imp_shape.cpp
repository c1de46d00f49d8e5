// imp_shape: every part of every shape as a point, open line or polygon object, with an optional
// attribute, label and filter taken from the shape file's table.

#include "imp_shape.h"

#include "import_common.h"
#include "ix_run.h"
#include "shape_options.h"

#include "kestrum/import/import_control.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/import_headers.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_object.h"

#include <shapefil.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kestrum::imp {

namespace {

// Scales the extents and label margins of the header only; the coordinates handed to the vector
// objects stay as the shape file gives them.
constexpr double kRadiansPerDegree = M_PI / 180.0;

// Copies the library's string and frees it, so callers own nothing; a null result becomes an empty
// string.
std::string replaced_ext(const std::string &path, const char *ext) {
    char *p = KSM_replace_ext(path.c_str(), ext);
    std::string s = p ? p : "";
    safe_free(p);
    return s;
}

// The field must own its string or be null. The old string is freed before the copy is made, so
// value must not point into it.
void set_text(char **field, const char *value) {
    safe_free(*field);
    *field = strsave(value);
}

// Null counts as the empty string, so header fields that were not set can be compared; case
// matters.
bool is(const char *value, const char *name) {
    return std::strcmp(value ? value : "", name) == 0;
}

// The shape file, its table and the vector output of a run, closed when the run ends; the
// output's files are removed unless the run was kept.
struct Files {
    SHPHandle shp = nullptr;
    DBFHandle dbf = nullptr;
    VectorFile *out = nullptr;
    // The header and data file, replaced as a pair: an import that does not finish puts the
    // old dataset back.
    Outputs outputs;
    // Set once outputs knows its names. Before that, an early return must leave an earlier dataset
    // alone.
    bool named = false;
    // Set only after the header was written and the vector file closed without error.
    bool keep = false;
    // Runs on every return of import_role once the object exists, so those returns need no
    // clean-up of their own. The vector file is closed before its files are removed. A handle
    // closed by hand must be set to null, or it would be closed twice here.
    ~Files() {
        if (shp)
            SHPClose(shp);
        if (dbf)
            DBFClose(dbf);
        if (out)
            ec_vector(out);
        if (named && !keep)
            outputs.remove();
    }
};

// Makes the objects of the shapes.
class ObjectWriter {
  public:
    // Holds the options by reference and the output as a borrowed pointer: both must outlive the
    // writer, and Files does the closing.
    ObjectWriter(VectorFile *out, int coordtype, const ShapeOptions &o)
        : out_(out), coordtype_(coordtype), o_(o) {}

    // Writes the point object first, then its label at the same position; false as soon as either
    // fails.
    bool point(double x, double y, const std::string &value) {
        VectorObject *p = nullptr;
        if (vs_point(&p, coordtype_, x, y) != 0 || !p)
            return false;
        v_set_clr(p, o_.red, o_.green, o_.blue);
        finish(p, value);
        return put(p) && label(x, y, value);
    }

    // Makes one object of the vertices first to end - 1. The range must not be empty, since the
    // label's position is read from it even when labels are off.
    bool part(const SHPObject *s, int first, int end, bool polygon, const std::string &value) {
        VectorObject *p = nullptr;
        if ((polygon ? vs_polygon(&p) : vs_poly(&p)) != 0 || !p)
            return false;
        if (polygon)
            v_set_fill(p, o_.fill_style);
        v_set_pen(p, o_.line_style);
        v_set_clr(p, o_.red, o_.green, o_.blue);
        points_.clear();
        int top = first;
        for (int i = first; i < end; ++i) {
            points_.push_back(KSVDPoint{s->padfX[i], s->padfY[i]});
            // The label goes to the highest vertex. With the strict comparison the first of equals
            // wins: y values 2, 5, 5 put it at the second vertex.
            if (s->padfY[i] > s->padfY[top])
                top = i;
        }
        // Until put takes the object over, each failing step has to free it itself.
        if (vs_poly_pts(p, coordtype_, int(points_.size()), points_.data(), 0, 0) != 0) {
            vf_obj(p);
            return false;
        }
        finish(p, value);
        return put(p) && label(s->padfX[top], s->padfY[top], value);
    }

  private:
    // Called after the coordinates are set, as the bounds are computed from them. An empty value
    // adds no attribute.
    void finish(VectorObject *p, const std::string &value) {
        v_set_bounds(p, coordtype_);
        if (!value.empty())
            v_set_attrib(p, value.c_str(), 0);
    }

    bool label(double x, double y, const std::string &value) {
        // Not an error: true lets point and part chain this call after put whether or not labels
        // are wanted.
        if (!o_.create_labels)
            return true;
        VectorObject *t = nullptr;
        if (vs_vtext(&t, coordtype_, x, y, o_.label_size) != 0 || !t)
            return false;
        if (vs_string(t, coordtype_, value.c_str(), 0) != 0) {
            vf_obj(t);
            return false;
        }
        v_set_font(t, coordtype_, o_.font.c_str(), 0);
        v_set_clr(t, o_.red, o_.green, o_.blue);
        v_set_bounds(t, coordtype_);
        return put(t);
    }

    // Frees the object whether or not it could be written, so no caller may touch p afterwards.
    bool put(VectorObject *p) {
        const bool ok = vp_obj(out_, p) == 0;
        vf_obj(p);
        return ok;
    }

    VectorFile *out_;
    int coordtype_;
    const ShapeOptions &o_;
    // Kept between calls of part so that its memory is reused; holds only the part in hand.
    std::vector<KSVDPoint> points_;
};

// A negative field, which is what an attribute name unknown to the table gives, matches nothing,
// so such a filter keeps no shape.
bool filter_matches(DBFHandle dbf, int shape, int field, const ShapeOptions &o) {
    if (field < 0)
        return false;
    const char *value = DBFReadStringAttribute(dbf, shape, field);
    if (!value)
        return false;
    // The table's own field type picks the comparison: text without regard to case, numbers by
    // value, so that a filter value of 10 matches a record holding 10.000. Fields of other types
    // never match.
    switch (DBFGetNativeFieldType(dbf, field)) {
    case 'C':
        return strcasecmp(value, o.filter_value.c_str()) == 0;
    case 'F':
    case 'N':
        return std::atof(value) == std::atof(o.filter_value.c_str());
    default:
        return false;
    }
}

// Extents from (min x, min y) to (max x, max y): equal sides moved 0.5 outwards, in radians for
// geodetic data.
void set_extents(Extents *e, double min_x, double min_y, double max_x, double max_y,
                 bool geodetic) {
    // A single point, or a line along one axis, would give a box without width or height. A lone
    // point at x = 10 gets 9.5 to 10.5. The widening comes before the scaling, so for geodetic
    // data it is half a degree.
    if (min_x == max_x) {
        min_x -= 0.5;
        max_x += 0.5;
    }
    if (min_y == max_y) {
        min_y -= 0.5;
        max_y += 0.5;
    }
    const double f = geodetic ? kRadiansPerDegree : 1.0;
    // y grows upwards, so the top left corner pairs the smallest x with the largest y.
    e->TopLeftCorner = Dscoord{min_x * f, max_y * f, 0};
    e->BottomRightCorner = Dscoord{max_x * f, min_y * f, 0};
}

// Checks the inputs, reads the options, opens the output, fills the header, then writes the
// objects and last of all the header. That order matters: the header's extents depend on which
// shapes were kept and on the longest label.
int import_role(int argc, char **argv) {
    import_signal_set_trap();
    IxRun run(argv[0], IX_GUI | IX_VERBOSE | IX_DEBUG | IX_TOC | IX_DATUM | IX_PROJECTION |
                           IX_ROTATION | IX_USAGE_AND_EXIT | IX_GENERIC_1 | IX_OVERWRITE);
    const char *program = run.program;
    // A result of zero or more is the exit status of a run that ends here; a negative one means go
    // on.
    const int parsed = run.parse(argc, argv);
    if (parsed >= 0)
        return parsed;
    DatasetHeader *h = run.header;
    // With toc set no output is opened and no shape is read: the run ends once the header is
    // filled in.
    const bool toc = ix_selected_toc() != 0;
    const std::string input = run.control->file_name ? run.control->file_name : "";

    const std::string table = replaced_ext(input, ".dbf");
    const std::string index = replaced_ext(input, ".shx");
    if (!fileexists(table.c_str())) {
        std::fprintf(stderr, "%s: ERROR: Unable to open shape file attribute file: %s\n", program,
                     table.c_str());
        return 1;
    }
    if (!fileexists(index.c_str())) {
        std::fprintf(stderr, "%s: ERROR: Unable to open shape file index file: %s\n", program,
                     index.c_str());
        return 1;
    }
    Files files;
    files.shp = SHPOpen(input.c_str(), "rb");
    if (!files.shp) {
        std::fprintf(stderr, "Could not open %s\n", input.c_str());
        return 1;
    }
    int count = 0, type = 0;
    double min_bound[4], max_bound[4];
    // The bounds are in the order x, y, z, m; only the first two are used.
    SHPGetInfo(files.shp, &count, &type, min_bound, max_bound);
    files.dbf = DBFOpen(table.c_str(), "rb");
    if (!files.dbf) {
        std::fprintf(stderr, "%s: ERROR: Unable to open shape file attribute file: %s\n", program,
                     table.c_str());
        return 1;
    }

    // The options are read before the output is opened, so that a malformed string leaves an
    // earlier output as it was.
    const bool geodetic = is(h->coordspace.projection, "GEODETIC");
    ShapeOptions o;
    std::string message;
    if (!read_shape_options(run.control->import_options ? run.control->import_options : "",
                            geodetic, &o, &message)) {
        // Some refusals of the option string carry no message; the exit status alone then tells of
        // them.
        if (!message.empty())
            std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }

    if (!toc) {
        // The header goes to the stripped name plus ".ksv", the data to the stripped name itself.
        char *stripped = KSM_strip_ext(h->DataFile ? h->DataFile : "");
        const std::string output = stripped ? stripped : "";
        safe_free(stripped);
        struct stat st {};
        // Only the header file is looked for. Nothing has been named in files.outputs yet, so this
        // return leaves the existing dataset untouched.
        if (stat((output + ".ksv").c_str(), &st) == 0 && !ix_selected_overwrite()) {
            ix_error_text("Output dataset header file %s already exists, and no overwrite "
                          "switch.\t\nPlease specify overwrite switch -w, and rerun the import.\n",
                          (output + ".ksv").c_str());
            return 1;
        }
        // Neither output name may be that of the shape file, which is open for reading and would
        // be overwritten.
        if (!output_is_not_input(input.c_str(), (output + ".ksv").c_str(), output.c_str()))
            return 1;
        set_text(&h->DataFile, output.c_str());
        h->vectorinfo.Type = VecType_KSVEC;
        // Named before the open, so that a failed open also goes through the removal in ~Files.
        files.outputs.name(program, output + ".ksv", output);
        files.named = true;
        if (im_eow_vector(&files.out, h) != 0) {
            std::fprintf(stderr, "%s: Unable to open the VECTOR data file [%s]\n%s\n", program,
                         output.c_str(), KSS_error_text() ? KSS_error_text() : "");
            std::fprintf(stderr, "%s: ERROR: Unable to open output file\n", program);
            return 1;
        }
    }

    h->DataType = DataType_Vector;
    if (fill_dshdr_import(run.control, h, nullptr) != 0)
        return 1;
    // Does not upset geodetic, taken earlier from the projection: neither RAW nor LOCAL is
    // GEODETIC.
    if (is(h->coordspace.projection, "RAW"))
        set_text(&h->coordspace.projection, "LOCAL");
    if (is(h->coordspace.datum, "RAW"))
        set_text(&h->coordspace.datum, "WGS84");
    const int coordtype = geodetic ? CoordSys_LL : CoordSys_EN;
    h->coordspace.coordinate_type = coordtype;
    Extents &extents = h->vectorinfo.extents;
    // The bounds of the whole file, for now; with a filter they are replaced after the loop by
    // those of the shapes kept.
    set_extents(&extents, min_bound[0], min_bound[1], max_bound[0], max_bound[1], geodetic);
    set_text(&h->Description, "Imported from an ESRI Shape File");
    h->vectorinfo.Type = VecType_KSVEC;
    h->ByteOrder = ByteOrder_MSBFirst;
    if (toc)
        return 0;

    // -1 stands both for no filter and for a name the table lacks, so the loop asks filter_on, not
    // this index, whether to filter.
    const int filter_field =
        o.filter_on ? DBFGetFieldIndex(files.dbf, o.filter_attribute.c_str()) : -1;
    const int attribute_field =
        o.attribute.empty() ? -1 : DBFGetFieldIndex(files.dbf, o.attribute.c_str());
    // The label text is the attribute's value, so without an attribute there is nothing to write.
    // This has to precede the loop and the label margin below, which both test create_labels.
    if (o.attribute.empty())
        o.create_labels = false;
    // The box starts inside out, so the first shape kept replaces all four values.
    double kept_min_x = DBL_MAX, kept_min_y = DBL_MAX, kept_max_x = -DBL_MAX, kept_max_y = -DBL_MAX;
    size_t longest = 0;
    ObjectWriter writer(files.out, coordtype, o);
    // The first failed write ends both the loop over parts and the loop over shapes, but the shape
    // in hand is still destroyed on the way out.
    bool written = true;
    for (int i = 0; i < count && written; ++i) {
        // This is the type of the file. A null shape within a file of another type reaches the
        // switch below and makes no object.
        if (type == SHPT_NULL)
            continue;
        // Shapelib gives no shape for a record that a cut or damaged file cannot hold: going on
        // would end the import as a success without it.
        SHPObject *s = SHPReadObject(files.shp, i);
        if (!s) {
            std::fprintf(stderr, "%s: ERROR: Could not read shape %d of the shape file\n", program,
                         i + 1);
            return 1;
        }
        // Likewise a table record that a cut table cannot hold.
        for (const int field : {filter_field, attribute_field}) {
            if (field >= 0 && !DBFReadStringAttribute(files.dbf, i, field)) {
                std::fprintf(stderr,
                             "%s: ERROR: Could not read the attributes of shape %d of the shape "
                             "file\n",
                             program, i + 1);
                SHPDestroyObject(s);
                return 1;
            }
        }
        if (o.filter_on) {
            if (!filter_matches(files.dbf, i, filter_field, o)) {
                SHPDestroyObject(s);
                continue;
            }
            // Taken from the shape's own recorded box, not from its vertices.
            kept_min_x = std::min(kept_min_x, s->dfXMin);
            kept_min_y = std::min(kept_min_y, s->dfYMin);
            kept_max_x = std::max(kept_max_x, s->dfXMax);
            kept_max_y = std::max(kept_max_y, s->dfYMax);
        }
        std::string value;
        if (attribute_field >= 0) {
            // Copied at once, because Shapelib returns a buffer of its own that a later read of
            // the table may overwrite.
            const char *v = DBFReadStringAttribute(files.dbf, i, attribute_field);
            value = v ? v : "";
            if (o.create_labels)
                longest = std::max(longest, value.size());
        }
        const int n = s->nVertices;
        // Goes by the type of the shape itself. The types of this first group give at most one
        // object, from their first vertex, and none when there are no vertices.
        switch (s->nSHPType) {
        case SHPT_POINT:
        case SHPT_POINTZ:
        case SHPT_POINTM:
        case SHPT_MULTIPOINT:
        case SHPT_MULTIPOINTZ:
        case SHPT_MULTIPOINTM:
        case SHPT_MULTIPATCH:
            if (n > 0)
                written = writer.point(s->padfX[0], s->padfY[0], value);
            break;
        case SHPT_ARC:
        case SHPT_ARCZ:
        case SHPT_ARCM:
        case SHPT_POLYGON:
        case SHPT_POLYGONZ:
        case SHPT_POLYGONM: {
            const bool polygon = s->nSHPType == SHPT_POLYGON || s->nSHPType == SHPT_POLYGONZ ||
                                 s->nSHPType == SHPT_POLYGONM;
            for (int part = 0; part < s->nParts && written; ++part) {
                // Part starts come from the file, so they are clamped to the vertices there are.
                // With 10 vertices, starts 0 and 4 give 0 to 3 and 4 to 9; starts 0 and 12 give 0
                // to 9 and then an empty part, which is skipped.
                const int first = std::clamp(s->panPartStart[part], 0, n);
                const int end =
                    part + 1 < s->nParts ? std::clamp(s->panPartStart[part + 1], first, n) : n;
                if (end > first)
                    written = writer.part(s, first, end, polygon, value);
            }
            break;
        }
        default:
            break;
        }
        SHPDestroyObject(s);
    }
    if (!written) {
        std::fprintf(stderr, "%s: ERROR: Could not write to the vector file\n%s\n", program,
                     KSS_error_text() ? KSS_error_text() : "");
        return 1;
    }
    // With nothing kept the box keeps its starting values, the largest finite doubles.
    if (o.filter_on)
        set_extents(&extents, kept_min_x, kept_min_y, kept_max_x, kept_max_y, geodetic);
    // Room for a label at the top right corner, each character allowed a width equal to the label
    // size. Size 80 and 12 characters add 80 upwards and 960 to the right; geodetic size 2 and 10
    // characters add 0.002 and 0.02 degrees, in radians. It must follow set_extents, which would
    // overwrite the enlarged corners.
    if (o.create_labels) {
        double up = o.label_size, right = double(o.label_size) * double(longest);
        if (geodetic) {
            up = up / 1000 * kRadiansPerDegree;
            right = right / 1000 * kRadiansPerDegree;
        }
        extents.TopLeftCorner.y += up;
        extents.BottomRightCorner.x += right;
    }
    if (im_ep_dshdr(h) != 0) {
        std::fprintf(stderr, "%s: ERROR: Could not write to the dataset header\n%s\n", program,
                     KSS_error_text() ? KSS_error_text() : "");
        return 1;
    }
    // Closed here rather than in ~Files because a failing close must fail the import. The pointer
    // is cleared before the result is tested, so that the error return does not close it again.
    const int closed = ec_vector(files.out);
    files.out = nullptr;
    if (closed != 0) {
        std::fprintf(stderr, "%s: %s\n", program, KSS_error_text() ? KSS_error_text() : "");
        return 1;
    }
    // From here ~Files removes nothing, whatever outputs.keep() returns; its failure still becomes
    // the exit status.
    files.keep = true;
    return files.outputs.keep() ? 0 : 1;
}

} // namespace

// Chooses the role by the file name in argv[0], and lets only the import role go on.
int imp_shape_main(int argc, char **argv) {
    char *name = KSM_get_filename(argc > 0 && argv[0] ? argv[0] : "");
    const std::string n = name ? name : "";
    safe_free(name);
    // Finds the text anywhere in the name, so a prefix or suffix does not change the role.
    const auto has = [&n](const char *s) { return n.find(s) != std::string::npos; };
    // The link and drawing roles of the shape program are not built: under their names the
    // program reads no switches and fails as an import without an input does.
    const bool link = has("ksmps_shapefile") || has("KSMPS_SHAPEFILE");
    // A name that also contains imp_shape stays an import; the link test above makes no such
    // exception.
    const bool init = !has("imp_shape") && !has("IMP_SHAPE") &&
                      (has("ksminit_shapefile") || has("KSMINIT_SHAPEFILE"));
    // With argc 0 there is no argv[0] to pass on, so that case has to end here too.
    if (argc < 1 || link || init) {
        std::fprintf(stderr, "%s: ERROR: Unable to open shape file attribute file: %s\n",
                     argc > 0 ? argv[0] : "imp_shape", replaced_ext("", ".dbf").c_str());
        return 1;
    }
    return import_role(argc, argv);
}

} // namespace kestrum::imp
