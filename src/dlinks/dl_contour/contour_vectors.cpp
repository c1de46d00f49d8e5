// The contour link's vector dataset writer.
#include "contour_vectors.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_object.h"

#include <cmath>
#include <unistd.h>

namespace contour {

namespace {

std::string without_extension(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

} // namespace

VectorOutput::~VectorOutput() {
    if (file_ != nullptr)
        abandon();
    if (vh_ != nullptr)
        ef_dshdr(vh_);
}

bool VectorOutput::open(const std::string &path, std::string *message) {
    const std::string base = without_extension(path);
    path_ = base + ".ksv";
    df_vector_dshdr(&vh_, base.c_str());
    ef_coordspace_contents(&vh_->coordspace);
    vh_->coordspace = CoordSpace{};
    cp_coordspace_noalloc(&vh_->coordspace, &space_);
    vh_->vectorinfo.extents.TopLeftCorner = tl_;
    vh_->vectorinfo.extents.BottomRightCorner = br_;
    existed_ = ::access(base.c_str(), F_OK) == 0;
    if (eo_vector(&file_, vh_, "w") != 0) {
        file_ = nullptr;
        *message = KSS_error_text();
        return false;
    }
    return true;
}

bool VectorOutput::to_coord(double x, double y, double *ox, double *oy) {
    if (header_ == nullptr || header_->coordspace.rotation == 0) {
        *ox = tl_.x + (x + 0.5) * (br_.x - tl_.x) / w_;
        *oy = tl_.y + (y + 0.5) * (br_.y - tl_.y) / h_;
        return true;
    }
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    Dscoord out{};
    if (cvt_any_coord_to_cell(&space_, &tl_, header_, &x1, &y1) != 0 ||
        cvt_any_coord_to_cell(&space_, &br_, header_, &x2, &y2) != 0 ||
        cvt_cell_to_any_coord(header_, x1 + x * (x2 - x1) / (w_ - 1), y1 + y * (y2 - y1) / (h_ - 1),
                              &space_, &out) != 0) {
        error_ = KSS_error_text();
        return false;
    }
    *ox = out.x;
    *oy = out.y;
    return true;
}

bool VectorOutput::begin_level(int, double value, int pen, double width, const uint16_t *colour) {
    value_ = value;
    pen_ = pen;
    width_ = width;
    for (int i = 0; i < 3; ++i)
        clr_[i] = colour != nullptr ? static_cast<int16_t>(colour[i] >> 8)
                                    : static_cast<int16_t>(std::lround(p_.line_colour[i] * 255));
    return true;
}

bool VectorOutput::start_line(double x, double y) {
    points_.clear();
    return add_point(x, y);
}

bool VectorOutput::add_point(double x, double y) {
    double ox = 0, oy = 0;
    if (!to_coord(x, y, &ox, &oy))
        return false;
    points_.push_back(ox);
    points_.push_back(oy);
    return true;
}

bool VectorOutput::end_line() {
    if (points_.size() < 4) {
        points_.clear();
        return true;
    }
    VectorObject *o = nullptr;
    vs_poly(&o);
    const std::string text = level_text(value_);
    v_set_attrib(o, text.c_str(), 0);
    v_set_width(o, static_cast<float>(width_));
    v_set_clr(o, clr_[0], clr_[1], clr_[2]);
    v_set_pen(o, pen_);
    vs_poly_pts(o, space_.coordinate_type, static_cast<int>(points_.size() / 2),
                reinterpret_cast<const KSVDPoint *>(points_.data()), 0, 0);
    const int rc = vp_obj(file_, o);
    vf_obj(o);
    points_.clear();
    if (rc != 0) {
        error_ = KSS_error_text();
        return false;
    }
    return true;
}

bool VectorOutput::label(double x, double y, int angle, double value) {
    double ox = 0, oy = 0;
    if (!to_coord(x, y, &ox, &oy))
        return false;
    VectorObject *o = nullptr;
    const int ct = space_.coordinate_type;
    vs_text(&o, ct, ox, oy, p_.text_size);
    vs_string(o, ct, level_text(value).c_str(), 0);
    v_set_font(o, ct, p_.text_font.c_str(), 0);
    v_set_rotation(o, ct, static_cast<float>(angle));
    v_set_clr(o, static_cast<int>(std::lround(p_.text_colour[0] * 255)),
              static_cast<int>(std::lround(p_.text_colour[1] * 255)),
              static_cast<int>(std::lround(p_.text_colour[2] * 255)));
    const int rc = vp_obj(file_, o);
    vf_obj(o);
    if (rc != 0) {
        error_ = KSS_error_text();
        return false;
    }
    return true;
}

bool VectorOutput::close(std::string *message) {
    VectorFile *f = file_;
    file_ = nullptr;
    if (f == nullptr || ec_vector(f) != 0) {
        *message = KSS_error_text();
        return false;
    }
    if (ep_dshdr(vh_, path_.c_str()) != 0) {
        *message = KSS_error_text();
        if (!existed_)
            ::unlink(without_extension(path_).c_str());
        return false;
    }
    return true;
}

void VectorOutput::abandon() {
    // Nothing written is put in place: an old data file stays, and a new one never appears.
    VectorFile *f = file_;
    file_ = nullptr;
    if (f != nullptr)
        ec_vector_abandon(f);
}

} // namespace contour
