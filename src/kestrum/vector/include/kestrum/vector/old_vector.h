#pragma once
// Older vector forms that stay readable: the 4.2 text layout of the records (coded widths, sizes,
// fonts and rotations), and the old element format of data-set type 2, whose elements (two-point
// vectors, texts and chains of line segments) are converted into vector objects when such a
// dataset is read, after which the header's data-set type is 3.

#include "kestrum/vector/vector_object.h"

#include <cstdint>

struct DatasetHeader;
struct VectorFile;

extern "C" {

// Old-format elements.
enum VecObjType : int32_t {
    VecObj_Vector2D = 1,
    VecObj_Text = 2,
    VecObj_LineSegs = 3,
    VecObj_EndOfList = 5,
};

// x, y in the file's coordinates (for latitude and longitude: longitude first).
struct Point2D {
    double x;
    double y;
};

struct Vector2D {
    int32_t line_type;
    int32_t attribute;
    Point2D start;
    Point2D end;
};

struct Text {
    Point2D position;
    int16_t attribute;
    double value1;
    double value2;
    char *text;   // owned
    double angle; // radians
};

struct Point2DNode {
    Point2DNode *next;
    Point2D point;
};

struct LineSegs {
    int32_t line_type;
    int16_t attribute;
    uint8_t closed;     // not 0: the chain closes into a polygon
    Point2DNode *first; // owned chain
};

struct VecObj {
    int32_t type; // VecObjType
    void *body;   // Vector2D, Text or LineSegs by the type; owned
    VecObj *next;
    VecObj *prev;
    int32_t word;
};

// A new deep copy of source in *copy, with empty list links. A body of an unknown type is not
// copied (null).
void cp_vecobj(VecObj **copy, const VecObj *source);
// Frees the object and everything its body owns, and clears the pointer; a null object is
// accepted. The list links are not followed.
void ef_vecobj(VecObj **object);

// The element reader of an old binary or text element file (the header's FileFormat: 2 binary,
// anything else text), on the header's data file and coordinate type.
struct EioHandle;
int eor_old_vector(EioHandle **reader, const DatasetHeader *header);
int ec_old_vector(EioHandle *reader);
// 1 when a value was read, 0 at the end of the data or on a read error.
int eio_VecObjType(EioHandle *reader, int32_t *type);
int eio_VecObj(EioHandle *reader, VecObj *element);
// The kind read (5 at the end mark), or 15 when the kind or the body cannot be read.
int get_vecobj(EioHandle *reader, VecObj **element);

// Conversion of old binary datasets.
int ksv_to_ksvec(VectorObject **last, VectorObject **first, DatasetHeader *header);
int ksv_to_ksvec_object(VectorFile *file, VectorObject **object);
int convert_vector2d(VectorObject **out, const DatasetHeader *header, const VecObj *element,
                     int append);
int convert_text(VectorObject **out, const DatasetHeader *header, const VecObj *element,
                 int append);
int convert_linesegs(VectorObject **out, const DatasetHeader *header, const VecObj *element,
                     int append);

// Attributes and their 4.2 codes.
int line_size_to_old(double width);
int font_size_to_old(double size);
int font_name_to_old(const char *font);
int degrees_to_old_rotate(double degrees);
int old_rotate_to_degrees(int code);
float convert_rad_to_degrees(double angle);
// Readers of the codes: a width code 0..6, a size code 0..5, a font code 0..4.
double old_line_size(double value);
double old_font_size(double value);
const char *old_font_name(int code);

} // extern "C"
