#pragma once
// Older vector forms that stay readable: the 4.2 text layout of the records (coded widths, sizes,
// fonts and rotations), and the old element format of data-set type 2, whose elements (two-point
// vectors, texts and chains of line segments) are converted into vector objects when such a
// dataset is read, after which the header's data-set type is 3.

#include "kestrum/vector/vector_object.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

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

// Element streams of the old format: one set of element routines reads, writes or frees each
// element, by the mode of the handle. Binary streams hold each value's bytes, least significant
// first; text streams one value a line (blank lines and lines beginning with "#" are skipped when
// read, and a line's value ends at a blank or "#"), strings as a length line and the text in
// double quotes.
enum { EIO_READ = 0, EIO_WRITE = 1, EIO_FREE = 2 };
enum { EIO_BINARY = 1, EIO_TEXT = 2 };

struct EioHandle {
    FILE *file;
    char *path; // owned
    int32_t mode;
    int32_t type;
    int32_t *coordtype; // owned: the dataset's coordinate type (1 RAW, 2 EN, 3 LL), for points
};

// The elements of a data file, ended in the file by a VecObjType of 5.
struct VecList {
    VecObj *first;
    VecObj *last;
};

// 0, 12 ("Bad eio_open() mode" or "Bad eio_open() type") or 1 (the file cannot be opened).
int eio_open(EioHandle **handle, const char *path, int mode, int type);
int eio_close(EioHandle *handle);
// The element stream of a dataset's data file, binary when its FileFormat is BINARY.
int eor_old_vector(EioHandle **reader, const DatasetHeader *header);
int eow_old_vector(EioHandle **writer, const DatasetHeader *header);
int ec_old_vector(EioHandle *handle);

// Element routines: 1 done, 0 failed (an end of file in a text stream records error 14).
int eio_UINT32(EioHandle *h, uint32_t *value);
int eio_INT32(EioHandle *h, int32_t *value);
int eio_UINT16(EioHandle *h, uint16_t *value);
int eio_INT16(EioHandle *h, int16_t *value);
int eio_UINT8(EioHandle *h, uint8_t *value);
int eio_INT8(EioHandle *h, int8_t *value);
int eio_enum(EioHandle *h, int32_t *value);
int eio_double(EioHandle *h, double *value);
int eio_STRING(EioHandle *h, char **value);
int eio_Angle(EioHandle *h, double *radians);
int eio_VectorColour(EioHandle *h, int32_t *value);
int eio_VecObjType(EioHandle *h, int32_t *type);
int eio_LineType(EioHandle *h, int32_t *value);
int eio_CoordRaw(EioHandle *h, Point2D *point);
int eio_CoordEN(EioHandle *h, Point2D *point);
int eio_CoordLatLong(EioHandle *h, Point2D *point);
int eio_Point2D(EioHandle *h, Point2D *point);
int eio_Point2DNode(EioHandle *h, Point2DNode *node);
int eio_LineSegs(EioHandle *h, LineSegs *segments);
int eio_Vector2D(EioHandle *h, Vector2D *vector);
int eio_Text(EioHandle *h, Text *text);
int eio_VecObj(EioHandle *h, VecObj *element);
int eio_VecList(EioHandle *h, VecList *list);
// Runs the routine on a record through its pointer: in read mode the record is allocated
// (zero-filled) first, in free mode it is freed afterwards and the pointer cleared.
typedef int (*EioRoutine)(EioHandle *h, void *record);
int eio_reference(EioHandle *h, void **record, size_t size, EioRoutine routine);

// The next element: its type (5 at the end of the list), or 15 when it cannot be read.
int get_vecobj(EioHandle *reader, VecObj **element);
// Frees the elements of a list (not the list record).
void ef_veclist(VecList *list);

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
