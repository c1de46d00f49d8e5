// exp_shape: each object as a shape of the file of its kind, the file pair made when its first
// shape comes. Shapelib writes in place: the files are made in a private folder beside the
// outputs and take the places of the old ones once all are whole; after a failure or a kill
// request the old files stay as they were.

#include "exp_shape.h"

#include "ix_export.h"

#include "kestrum/import/import_control.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/replaced_files.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_object.h"

#include <cstdlib>
#include <shapefil.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace kestrum::exp {
namespace {

// One output pair: the shape file with its index and the table.
struct Output {
    const char *suffix;
    int shape_type;
    const char *create_failure;
    const char *record_failure;
    SHPHandle shp = nullptr;
    DBFHandle dbf = nullptr;
    int count = 0;
    bool made = false;
};

class Shapes {
  public:
    Shapes(const std::string &base, bool flip, double bottom_y, bool verbose)
        : base_(base), flip_(flip), bottom_y_(bottom_y), verbose_(verbose) {}
    ~Shapes() { close(); }

    // False after the failure's message.
    bool object(const VectorObject *o, bool top);
    bool any() const { return points_.count + arcs_.count + polygons_.count > 0; }
    void report() const;
    void close();
    // Puts the files made in place of the old ones; false after the message.
    bool place();
    void remove_made();

  private:
    bool open(Output &out);
    bool write(Output &out, const char *failure, const std::vector<double> &x,
               const std::vector<double> &y, const double *z, const char *attrib);
    bool line(const VectorObject *o, Output &out, bool close, const char *failure);

    std::string base_;
    kestrum::WriteBeside beside_;
    kestrum::ReplacedFiles held_;
    bool flip_;
    double bottom_y_;
    bool verbose_;
    double z_ = 0; // the Z of the last point
    Output points_{"_points", SHPT_MULTIPOINTZ, "Could not create point object",
                   "An error occured when attempting to write a point attribute value to its dbf "
                   "file"};
    Output arcs_{"_arcs", SHPT_ARC, "Could not create arc object",
                 "An error occured when attempting to write a polyline attribute value to its "
                 "dbf file"};
    Output polygons_{"_polygons", SHPT_POLYGON, "Could not create polygon object",
                     "An error occured when attempting to write a polygon attribute value to its "
                     "dbf file"};
};

// The library's own file calls, with a note of any that failed: it passes over a failed write
// or close, which would leave a file that is not whole.
bool g_file_failed = false;
SAHooks g_default_hooks;

SAOffset noted_write(void *p, SAOffset size, SAOffset count, SAFile file) {
    const SAOffset done = g_default_hooks.FWrite(p, size, count, file);
    g_file_failed = g_file_failed || done != count;
    return done;
}

int noted_flush(SAFile file) {
    const int r = g_default_hooks.FFlush(file);
    g_file_failed = g_file_failed || r != 0;
    return r;
}

int noted_close(SAFile file) {
    const int r = g_default_hooks.FClose(file);
    g_file_failed = g_file_failed || r != 0;
    return r;
}

SAHooks *noting_hooks() {
    static SAHooks hooks = [] {
        SASetupDefaultHooks(&g_default_hooks);
        SAHooks h = g_default_hooks;
        h.FWrite = noted_write;
        h.FFlush = noted_flush;
        h.FClose = noted_close;
        return h;
    }();
    return &hooks;
}

bool Shapes::open(Output &out) {
    if (out.shp)
        return true;
    if (beside_.folder().empty() && !beside_.begin(base_)) {
        ix_error_text("Could not open output shape file");
        return false;
    }
    const std::string name = beside_.inside(base_ + out.suffix);
    out.made = true;
    out.shp = SHPCreateLL(name.c_str(), out.shape_type, noting_hooks());
    if (!out.shp) {
        ix_error_text("Could not open output shape file");
        return false;
    }
    out.dbf = DBFCreateLL(name.c_str(), "LDID/87", noting_hooks());
    if (!out.dbf || DBFAddField(out.dbf, "KSV_Attr", FTString, 11, 0) < 0) {
        ix_error_text("Could not open output dbf file");
        return false;
    }
    return true;
}

bool Shapes::write(Output &out, const char *failure, const std::vector<double> &x,
                   const std::vector<double> &y, const double *z, const char *attrib) {
    if (!open(out))
        return false;
    const int start = 0;
    SHPObject *shape = SHPCreateObject(out.shape_type, -1, 1, &start, nullptr,
                                       static_cast<int>(x.size()), x.data(), y.data(), z, nullptr);
    if (!shape) {
        ix_error_text("%s", failure);
        return false;
    }
    const int record = SHPWriteObject(out.shp, -1, shape);
    SHPDestroyObject(shape);
    if (record < 0) {
        ix_error_text("%s", failure);
        return false;
    }
    if (!DBFWriteStringAttribute(out.dbf, record, 0, attrib ? attrib : "")) {
        ix_error_text("%s", out.record_failure);
        return false;
    }
    ++out.count;
    return true;
}

bool Shapes::line(const VectorObject *o, Output &out, bool close, const char *failure) {
    std::vector<double> x, y;
    auto add = [&](double px, double py) {
        x.push_back(px);
        y.push_back(flip_ ? bottom_y_ - py : py);
    };
    if (o->poly.is_box) {
        add(o->x1, o->y1);
        add(o->x2, o->y1);
        add(o->x2, o->y2);
        add(o->x1, o->y2);
        add(o->x1, o->y1);
    } else {
        if (o->poly.npts < 1)
            return true;
        for (int i = 0; i < o->poly.npts; ++i)
            add(o->poly.pts[i].x, o->poly.pts[i].y);
        if (close)
            add(o->poly.pts[0].x, o->poly.pts[0].y);
    }
    return write(out, failure, x, y, nullptr, o->attrib);
}

bool Shapes::object(const VectorObject *o, bool top) {
    switch (o->type) {
    case VOBJ_POINT: {
        if (o->attrib && *o->attrib)
            z_ = std::atof(o->attrib);
        const double z = z_;
        return write(points_, points_.create_failure, {o->x}, {flip_ ? bottom_y_ - o->y : o->y}, &z,
                     o->attrib);
    }
    case VOBJ_POLY:
        return line(o, arcs_, false, arcs_.create_failure);
    case VOBJ_POLYGON:
    case VOBJ_MAP_POLYGON:
        return line(o, polygons_, true, polygons_.create_failure);
    case VOBJ_BOX:
    case VOBJ_MAP_BOX:
        if (!top)
            return true;
        return line(o, polygons_, false, "Could not create polygon box object");
    case VOBJ_GROUP:
        for (const VectorObject *m = o->group.first; m; m = m->next)
            if ((m->type == VOBJ_POLY || m->type == VOBJ_POLYGON || m->type == VOBJ_POINT) &&
                !object(m, false))
                return false;
        return true;
    case VOBJ_OVAL:
        if (verbose_)
            ix_verbose_text("Unsupported oval object found - object not output\n");
        return true;
    default:
        return true;
    }
}

void Shapes::report() const {
    if (!any()) {
        ix_verbose_text("No points, polylines, or polygons exist in the input file.\nZero objects "
                        "exported.\n");
        return;
    }
    ix_verbose_text("Number of points exported: %d\n", points_.count);
    ix_verbose_text("Number of polylines exported: %d\n", arcs_.count);
    ix_verbose_text("Number of polygons exported: %d\n", polygons_.count);
}

void Shapes::close() {
    for (Output *out : {&points_, &arcs_, &polygons_}) {
        if (out->shp)
            SHPClose(out->shp);
        if (out->dbf)
            DBFClose(out->dbf);
        out->shp = nullptr;
        out->dbf = nullptr;
    }
}

bool Shapes::place() {
    close();
    if (g_file_failed) {
        ix_error_text("Could not write output shape file\n");
        held_.give_up(true);
        beside_.remove();
        return false;
    }
    std::vector<std::string> real;
    for (const Output *out : {&points_, &arcs_, &polygons_})
        if (out->made)
            for (const char *ext : {".shp", ".shx", ".dbf"})
                real.push_back(base_ + out->suffix + ext);
    held_.hold(real);
    for (const std::string &name : real)
        if (!beside_.place(name)) {
            // The file cannot take its name (a folder holds it, say).
            ix_error_text("Could not open output shape file");
            held_.give_up(true);
            beside_.remove();
            return false;
        }
    const bool kept = held_.keep();
    beside_.remove();
    if (!kept)
        ix_error_text("%s", KSS_error_text());
    return kept;
}

void Shapes::remove_made() {
    close();
    beside_.remove();
}

bool counted(int type) {
    return type != VOBJ_OVAL && type != VOBJ_TEXT && type != VOBJ_SYMBOL && type != VOBJ_ICON &&
           type != VOBJ_VTEXT;
}

} // namespace

int exp_shape_main(int argc, char **argv) {
    const char *program = argc > 0 && argv[0] ? argv[0] : "exp_shape";
    progname = program;
    import_signal_set_trap();
    IxExport r;
    const int parsed = r.parse(argc, argv, 0x6003);
    if (parsed == 0)
        return 0;
    if (parsed > 0 || !r.control->file_name || !*r.control->file_name) {
        ix_error_text("Could not parse args");
        return 1;
    }
    if (r.header->DataType != DataType_Vector) {
        ix_error_text("Input file is not a vector dataset.");
        return 1;
    }
    VectorObject *o = nullptr;
    int seq = 0, clean = 1, to_handle = 0;
    char *message = nullptr;
    if (eo_vector(&r.file, r.header, "r") != 0) {
        r.file = nullptr;
        ix_error_text("Could not open input vector file");
        return 1;
    }
    while (vg_obj(r.file, &o, &seq, &clean, &message) == 1) {
        to_handle += counted(o->type) ? 1 : 0;
        vf_obj(o);
        safe_free(message);
        o = nullptr;
        message = nullptr;
    }
    ec_vector(r.file);
    r.file = nullptr;
    if (eo_vector(&r.file, r.header, "r") != 0) {
        r.file = nullptr;
        ix_error_text("Could not open input vector file");
        return 1;
    }
    char *stripped = KSM_strip_ext(r.control->file_name);
    const std::string base = stripped ? stripped : r.control->file_name;
    safe_free(stripped);
    Shapes shapes(base, r.header->coordspace.coordinate_type == 1,
                  r.header->vectorinfo.extents.BottomRightCorner.y, ix_selected_verbose() != 0);
    int handled = 0;
    bool ok = true;
    while (ok && vg_obj(r.file, &o, &seq, &clean, &message) == 1) {
        ok = shapes.object(o, true);
        handled += counted(o->type) ? 1 : 0;
        vf_obj(o);
        safe_free(message);
        o = nullptr;
        message = nullptr;
        if (to_handle > 0)
            ix_update_gauge(handled * 100 / to_handle);
    }
    safe_free(message);
    if (!ok) {
        shapes.remove_made();
        return 1;
    }
    if (!shapes.place())
        return 1;
    ix_update_gauge(100);
    shapes.report();
    return 0;
}

} // namespace kestrum::exp
