// Affine transforms, world files and the world-file preferences.

#include "kestrum/util/world_file.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/util/preferences.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

// These four read the linear terms by their index constants. The translation, at KSM_AFFINE_C and
// KSM_AFFINE_F, is read directly where needed.
double B(const double *t) {
    return t[KSM_AFFINE_B];
}
double D(const double *t) {
    return t[KSM_AFFINE_D];
}
double A(const double *t) {
    return t[KSM_AFFINE_A];
}
double E(const double *t) {
    return t[KSM_AFFINE_E];
}

std::string lower(const char *s) {
    std::string out = s ? s : "";
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Splits a list at its semicolons and drops empty items, so ".jpg;;.tif" gives two. The terminator
// takes the same branch as a semicolon, which stores the last item before the loop ends.
std::vector<std::string> split_extensions(const char *list) {
    std::vector<std::string> out;
    std::string item;
    for (const char *p = list ? list : "";; ++p) {
        if (*p == ';' || *p == '\0') {
            if (!item.empty())
                out.push_back(item);
            item.clear();
            if (*p == '\0')
                break;
        } else {
            item.push_back(*p);
        }
    }
    return out;
}

// ".tif" gives ".tfw": the first and last letters of an extension, then "w".
std::string short_world_extension(const std::string &ext) {
    std::string letters = !ext.empty() && ext[0] == '.' ? ext.substr(1) : ext;
    if (letters.empty())
        return "";
    return std::string(".") + letters.front() + letters.back() + "w";
}

// Picks the extension for a new world file: ".blw" if ".hdr" occurs anywhere in the list, else the
// short form of the first item, so ".jpg;.tif" gives ".jgw". An empty list gives an empty string.
std::string standard_world_extension(const char *list) {
    if (lower(list).find(".hdr") != std::string::npos)
        return ".blw";
    std::vector<std::string> exts = split_extensions(list);
    return exts.empty() ? "" : short_world_extension(exts[0]);
}

std::string replace_ext(const char *path, const std::string &ext) {
    char *s = KSM_replace_ext(path, ext.c_str());
    // When no replaced name comes back, the extension is appended to the whole path instead.
    std::string out = s ? s : std::string(path) + ext;
    safe_free(s);
    return out;
}

bool readable(const std::string &name) {
    FILE *f = std::fopen(name.c_str(), "r");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

// Replaces the file in one step, so that a failed write leaves what was there. 0, or the code
// recorded.
int write_text_file(const std::string &name, const std::string &text) {
    switch (kestrum::replace_file(name.c_str(), text)) {
    case kestrum::ReplaceStep::none:
    // A result of directory_sync counts as success, just like none.
    case kestrum::ReplaceStep::directory_sync:
        return 0;
    case kestrum::ReplaceStep::directory:
    case kestrum::ReplaceStep::create:
        return kss_error::cannot_create_file(name.c_str());
    default:
        return kss_error::cannot_write_file(name.c_str());
    }
}

// Recovers the angle in radians, above minus pi and up to pi, from A = size * cos and D = -size *
// sin, as KSM_get_affine_transform sets them. The sign of D is therefore the reverse of the
// sine's. Invalid and sheared transforms are refused, and *rotation is then left alone.
int rotation_of(double *rotation, const double *t) {
    int type = KSM_get_transform_type(t);
    if (type == KSM_TRANSFORM_INVALID)
        return kss_error::internal_error("Invalid Affine Transformation");
    if (type == KSM_TRANSFORM_SHEAR)
        return kss_error::internal_error("Affine Transformation contains shearing");
    const double a = A(t), d = D(t);
    // The axis-aligned cases come first to avoid dividing by zero and to give exact constants,
    // which cell_size_of compares with ==.
    if (d == 0.0 && a > 0.0)
        *rotation = 0.0;
    else if (d == 0.0 && a < 0.0)
        *rotation = kPi;
    else if (a == 0.0 && d < 0.0)
        *rotation = kPi / 2;
    else if (a == 0.0 && d > 0.0)
        *rotation = -kPi / 2;
    else if (a > 0.0)
        *rotation = -std::atan(d / a);
    else if (d < 0.0)
        *rotation = kPi - std::atan(d / a);
    else
        *rotation = -std::atan(d / a) - kPi;
    return 0;
}

// A cell size from the term along the axis and the rotation term across it: the first for
// rotations of 0 and a half turn, the second for quarter turns, else the second over the sine.
int cell_size_of(double *size, const double *t, double along, double across) {
    double r = 0.0;
    int result = rotation_of(&r, t);
    if (result != 0)
        return result;
    if (r == 0.0 || r == kPi)
        *size = std::fabs(along);
    else if (r == kPi / 2 || r == -kPi / 2)
        *size = std::fabs(across);
    else
        *size = std::fabs(across / std::sin(r));
    return 0;
}

int translation_of(double *value, const double *t, int index) {
    int type = KSM_get_transform_type(t);
    if (type == KSM_TRANSFORM_SHEAR)
        return kss_error::internal_error("Affine Transformation contains shearing");
    if (type == KSM_TRANSFORM_INVALID)
        return kss_error::internal_error("Affine Transformation is invalid");
    *value = t[index];
    return 0;
}

} // namespace

extern "C" {

// A plain substring search in the lower-cased list; one known extension is enough, and a null list
// gives false.
bool KSM_translator_supports_world_files(const char *extensions) {
    std::string list = lower(extensions);
    for (const char *ext : {".hdr", ".bmp", ".jpg", ".tif", ".kwv", ".jp2"})
        if (list.find(ext) != std::string::npos)
            return true;
    return false;
}

// Classifies the linear part alone; the translation plays no role. The other functions here rely
// on it to refuse transforms they can't take apart.
int KSM_get_transform_type(const double *t) {
    const double a = A(t), b = B(t), d = D(t), e = E(t);
    // With A and B both zero, or D and E both zero, one output coordinate would not depend on the
    // input at all.
    if ((a == 0.0 && b == 0.0) || (e == 0.0 && d == 0.0))
        return KSM_TRANSFORM_INVALID;
    // A rotation with scaling puts the cosine in A and E and the sine in B and D, so each pair
    // must be zero together or not at all.
    if ((a == 0.0) != (e == 0.0) || (b == 0.0) != (d == 0.0))
        return KSM_TRANSFORM_SHEAR;
    if (a == 0.0 || e == 0.0 || b == 0.0 || d == 0.0)
        return KSM_TRANSFORM_ROTATE_SCALE;
    // In a pure rotation |A/E| and |D/B| both equal the x size over the y size. Sizes 2 and 1
    // turned by 30 degrees give 2 for both; a gap above 1e-5 means shear.
    return std::fabs(std::fabs(a / e) - std::fabs(d / b)) > 1e-5 ? KSM_TRANSFORM_SHEAR
                                                                 : KSM_TRANSFORM_ROTATE_SCALE;
}

// Builds the transform from cell sizes, an angle in radians and an offset. E takes the negative y
// size, so y falls as the row number grows: sizes 30 and 30 at angle 0 give A = 30 and E = -30.
// The array is filled before the check, so it is changed even when an error is returned.
int KSM_get_affine_transform(double cell_size_x, double cell_size_y, double rotation,
                             double translation_x, double translation_y, double *t) {
    const double c = std::cos(rotation), s = std::sin(rotation);
    t[KSM_AFFINE_A] = cell_size_x * c;
    t[KSM_AFFINE_E] = -cell_size_y * c;
    t[KSM_AFFINE_B] = -cell_size_y * s;
    t[KSM_AFFINE_D] = -cell_size_x * s;
    t[KSM_AFFINE_C] = translation_x;
    t[KSM_AFFINE_F] = translation_y;
    if (KSM_get_transform_type(t) == KSM_TRANSFORM_INVALID)
        return kss_error::internal_error("Invalid Affine Transformation");
    return 0;
}

int KSM_get_affine_transform_from_world_file(double *t, const char *file) {
    FILE *f = file ? std::fopen(file, "r") : nullptr;
    if (!f)
        return kss_error::message(file ? file : "");
    double v[6];
    int n = 0;
    // Stops at the first item that is not a number; anything after the sixth is ignored. The
    // transform is written only once all six are in, so a bad file leaves it unchanged.
    while (n < 6 && std::fscanf(f, "%lf", &v[n]) == 1)
        ++n;
    std::fclose(f);
    if (n < 6) {
        std::string message = std::string(file) + " is not a valid world file.";
        return kss_error::internal_error(message.c_str());
    }
    // The file's order is A, D, B, E, C, F, the same that KSM_write_world_file uses; the two must
    // stay in step.
    t[KSM_AFFINE_A] = v[0];
    t[KSM_AFFINE_D] = v[1];
    t[KSM_AFFINE_B] = v[2];
    t[KSM_AFFINE_E] = v[3];
    t[KSM_AFFINE_C] = v[4];
    t[KSM_AFFINE_F] = v[5];
    return 0;
}

// Returns 0 for the first candidate that can be opened, or -1 if there is none. The caller owns
// the path put in *world_file and releases it with safe_free; passing null there just tests for
// existence.
int KSM_check_for_world_file(char **world_file, const char *image, const char *extensions) {
    if (world_file)
        *world_file = nullptr;
    if (image == nullptr || !KSM_translator_supports_world_files(extensions))
        return -1;
    // The order of this list is the order of preference. For an image a.tif with the list ".tif"
    // the extensions tried are .tfw, .tifw, .wld, .tiffw and .tiw. Some names come up twice, which
    // only costs another attempt to open them.
    std::vector<std::string> candidates;
    std::vector<std::string> exts = split_extensions(extensions);
    candidates.push_back(replace_ext(image, standard_world_extension(extensions)));
    char *own = KSM_get_ext(image);
    if (own && std::strlen(own) >= 4)
        candidates.push_back(replace_ext(image, short_world_extension(own)));
    safe_free(own);
    for (const std::string &e : exts)
        candidates.push_back(replace_ext(image, short_world_extension(e)));
    for (const std::string &e : exts)
        candidates.push_back(replace_ext(image, e + "w"));
    candidates.push_back(replace_ext(image, ".wld"));
    candidates.push_back(std::string(image) + "w");
    const std::string list = lower(extensions);
    if (list.find(".jpg") != std::string::npos) {
        candidates.push_back(replace_ext(image, ".jpw"));
        candidates.push_back(replace_ext(image, ".jpegw"));
    }
    if (list.find(".hdr") != std::string::npos) {
        candidates.push_back(replace_ext(image, ".bilw"));
        candidates.push_back(replace_ext(image, ".hdrw"));
    }
    if (list.find(".tif") != std::string::npos) {
        candidates.push_back(replace_ext(image, ".tiffw"));
        candidates.push_back(replace_ext(image, ".tiw"));
    }
    for (const std::string &c : candidates) {
        if (readable(c)) {
            if (world_file)
                *world_file = strsave(c.c_str());
            return 0;
        }
    }
    return -1;
}

// Checks the transform before the format, so a bad one is an error for any image. A null image or
// a format without world files returns 0 with nothing written.
int KSM_write_world_file(const double *t, const char *image, const char *extensions) {
    int type = KSM_get_transform_type(t);
    if (type == KSM_TRANSFORM_INVALID)
        return kss_error::internal_error("Invalid Affine Transformation");
    if (type == KSM_TRANSFORM_SHEAR)
        return kss_error::internal_error("Affine Transformation contains shearing");
    if (image == nullptr || !KSM_translator_supports_world_files(extensions))
        return 0;
    std::string name;
    char *existing = nullptr;
    // An existing world file is reused under its own name, whichever candidate it was, so the
    // image does not end up with two that disagree.
    if (KSM_check_for_world_file(&existing, image, extensions) == 0) {
        name = existing;
        safe_free(existing);
        if (!canwrite(name.c_str()))
            return kss_error::cannot_write_file(name.c_str());
    } else {
        name = replace_ext(image, standard_world_extension(extensions));
    }
    std::string text;
    char line[64];
    const double order[6] = {t[KSM_AFFINE_A], t[KSM_AFFINE_D], t[KSM_AFFINE_B],
                             t[KSM_AFFINE_E], t[KSM_AFFINE_C], t[KSM_AFFINE_F]};
    for (int i = 0; i < 6; ++i) {
        // Seventeen significant digits are enough to read back exactly the same double. The last
        // number has no newline after it.
        std::snprintf(line, sizeof line, i < 5 ? "%.17g\n" : "%.17g", order[i]);
        text += line;
    }
    return write_text_file(name, text);
}

int KSM_get_rotation(double *rotation, const double *t) {
    return rotation_of(rotation, t);
}

// A and D both carry the x cell size, one times the cosine and the other times the sine; E and B
// do the same for y below. The size comes out without its sign, so a negative E still gives a
// positive y size.
int KSM_get_cellsize_x(double *size, const double *t) {
    return cell_size_of(size, t, A(t), D(t));
}

int KSM_get_cellsize_y(double *size, const double *t) {
    return cell_size_of(size, t, E(t), B(t));
}

// Like its y counterpart, it refuses invalid and sheared transforms, although the value itself is
// just one stored term.
int KSM_get_translation_x(double *value, const double *t) {
    return translation_of(value, t, KSM_AFFINE_C);
}

int KSM_get_translation_y(double *value, const double *t) {
    return translation_of(value, t, KSM_AFFINE_F);
}

// Unlike the getters above, it accepts shear. The column (A, D) gives scale_x and the angle; (B,
// E) is split into a part along that direction, which gives the shear, and a part at right angles,
// whose length is scale_y. The angle is atan2 of D and A, so its sign is opposite to that of
// KSM_get_rotation.
int KSM_decompose_affine_transform(const double *t, double *scale_x, double *scale_y,
                                   double *translation_x, double *translation_y, double *angle,
                                   double *shear) {
    if (!t || !scale_x || !scale_y || !translation_x || !translation_y || !angle || !shear)
        return kss_error::internal_error("KSM_decompose_affine_transform: Null pointer argument");
    const double a = A(t), b = B(t), d = D(t), e = E(t);
    // A determinant away from zero means neither scale can be zero, which the divisions below
    // depend on.
    if (std::fabs(a * e - b * d) < 1e-10)
        return kss_error::internal_error("KSM_decompose_affine_transform : singular matrix");
    *translation_x = t[KSM_AFFINE_C];
    *translation_y = t[KSM_AFFINE_F];
    *scale_x = std::sqrt(d * d + a * a);
    const double ua = a / *scale_x, ud = d / *scale_x;
    // With A = 3, D = 4, B = 0 and E = 5, scale_x is 5 and the unit direction (0.6, 0.8), so r is
    // 4. The remainder (-2.4, 1.8) has length 3, which makes scale_y 3 and shear 4/3.
    const double r = e * ud + b * ua;
    const double re = e - ud * r, rb = b - ua * r;
    *scale_y = std::sqrt(re * re + rb * rb);
    *shear = r / *scale_y;
    *angle = std::atan2(ud, ua);
    // Clears rounding residue, so that a caller can compare a missing shear or angle with exact
    // zero.
    for (double *v : {scale_x, scale_y, translation_x, translation_y, angle, shear})
        if (std::fabs(*v) < 1e-10)
            *v = 0.0;
    return 0;
}

} // extern "C"
