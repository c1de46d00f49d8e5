#pragma once
// Text (a point size on the page) and variable text (a height on the map or the page) objects
// drawn on an image window, and their sizes in points.
#include <string>

struct AnnotDataStruct;
struct VectorObject;
struct vrect;

// The kit font for a font name at a point size (truncated; none: the family's default size)
// becomes the state's and the drawing state's font. 0.
int annot_font_set_current(AnnotDataStruct *state, const char *font_name, float points);
// The point size of a text or variable text object (24 for anything else).
void annot_text_get_size(AnnotDataStruct *state, VectorObject *object, double *size);
// Sets a text or variable text object from a point size (not above 0: 24).
void annot_text_set_size(AnnotDataStruct *state, VectorObject *object, double points);
// Draws the object with the kit's current colour into its current target: 1 with the rectangle
// it covers (rows counted down from the state's canvas offset with `rows`), 0 with an empty one
// when nothing was drawn.
int annot_draw_text(AnnotDataStruct *state, VectorObject *object, vrect *out, int rows);
int annot_draw_vtext(AnnotDataStruct *state, VectorObject *object, vrect *out, int rows);
// The canvas rectangle of a text or vertical text as drawing it measures it, inside a saved
// graphics state; empty when nothing could be measured.
vrect annot_measure_text(AnnotDataStruct *state, VectorObject *object);
// The drawing state's matrix back to the identity.
void annot_reset_world_transform(AnnotDataStruct *state);
// Latin-1 text, as vector files hold it, as the UTF-8 that the kit draws and items hold.
std::string utf8_of_latin1(const char *text);
