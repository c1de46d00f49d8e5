#pragma once
// Old-format vector objects (the elements of the old binary vector files): a two-point vector,
// a text or a chain of line segments, each an object of a doubly linked list with a typed body.

#include <cstdint>

extern "C" {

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

} // extern "C"
