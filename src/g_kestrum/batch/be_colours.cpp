// Colours, names and descriptions of algorithms, surfaces, layers and filters, read and written
// in their records by batch statements.
#include "be_colours.h"

#include "be_exec.h"
#include "be_lexer.h"
#include "be_structure.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/kernel.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Serves the batch statements that read or change a colour, name or description. Getters find
// their record through record_of, which prefers the record passed in and otherwise accepts the
// object only if its kind matches; setters work on the object alone. Operands are checked before
// the record is touched, and the code after each check counts on be_yyerror not returning. On
// success a routine releases the operand values it was given, so callers must not use them again.
template <typename T> T *record_of(T *record, const BeValue *object, int kind) {
    if (record)
        return record;
    return object && object->kind == kind ? static_cast<T *>(object->v.object) : nullptr;
}

// The three components of a statement: the colour value's bytes, else the three numbers.
void components(BeValue *colour, BeValue *r, BeValue *g, BeValue *b, const char *not_colour,
                int32_t out[3], bool *from_colour) {
    *from_colour = colour != nullptr;
    if (colour) {
        if (colour->kind != BE_COLOUR)
            be_yyerror(not_colour);
        for (int i = 0; i < 3; i++)
            out[i] = colour->v.colour[i];
        return;
    }
    BeValue *parts[3] = {r, g, b};
    for (int i = 0; i < 3; i++)
        if (!parts[i] || parts[i]->kind != BE_NUMBER)
            be_yyerror("RGB values must be numbers");
    for (int i = 0; i < 3; i++)
        out[i] = be_to_int32(parts[i]->v.number);
}

// Operands the statement did not have are passed as null, so be_value_free has to accept null.
void free_all(std::initializer_list<BeValue *> values) {
    for (BeValue *v : values)
        be_value_free(v);
}

} // namespace

BeValue *be_get_background_colour(Algorithm *algorithm, BeValue *object) {
    Algorithm *a = record_of(algorithm, object, BE_ALGORITHM);
    if (!a)
        be_yyerror("Cannot get background color of non-Algorithm object");
    BeValue *result = be_value_new(BE_COLOUR);
    memcpy(result->v.colour, a->BackGroundColour, 3);
    be_value_free(object);
    return result;
}

BeValue *be_get_algorithm_name(Algorithm *algorithm, BeValue *object) {
    Algorithm *a = record_of(algorithm, object, BE_ALGORITHM);
    if (!a)
        be_yyerror("Cannot get name of non-Algorithm object");
    // Name is read after the value is released, so releasing a value must leave the record it
    // refers to alone.
    be_value_free(object);
    return be_str(be_strdup(a->Name));
}

void be_set_background_colour(BeValue *object, BeValue *colour, BeValue *r, BeValue *g,
                              BeValue *b) {
    if (!object || object->kind != BE_ALGORITHM || !object->v.object)
        be_yyerror("Cannot set Background Color on non-Algorithm object");
    int32_t c[3];
    bool from_colour = false;
    components(colour, r, g, b, "Cannot set background color from a non-color object", c,
               &from_colour);
    unsigned char rgb[3];
    // Only the low byte is kept, so a component of 256 becomes 0 and 300 becomes 44.
    for (int i = 0; i < 3; i++)
        rgb[i] = static_cast<unsigned char>(c[i] & 0xff);
    auto *a = static_cast<Algorithm *>(object->v.object);
    // The weights add up to 256, so white gives 255. Pure red gives 77 * 255 / 256 = 76, below
    // 128, and the stipple becomes white; pure green gives 149 and a black stipple. This keeps the
    // stipple in contrast with the background.
    const int luminance = (77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2]) / 256;
    memset(a->StippleColour24, luminance < 128 ? 255 : 0, 3);
    a->BackGroundColourSet = 1;
    memcpy(a->BackGroundColour, rgb, 3);
    free_all({object, colour, r, g, b});
}

void be_set_layer_colour(BeValue *object, BeValue *colour, BeValue *r, BeValue *g, BeValue *b) {
    if (!object || object->kind != BE_LAYER || !object->v.object)
        be_yyerror("Cannot set color of a non-Layer object");
    uint16_t wide[3];
    if (colour) {
        if (colour->kind != BE_COLOUR)
            be_yyerror("Cannot set color from a non-color object");
        // Layers hold 16 bits per component with the byte in the upper half: 200 is stored as
        // 51200, and be_get_layer_colour shifts it back to 200.
        for (int i = 0; i < 3; i++)
            wide[i] = static_cast<uint16_t>(colour->v.colour[i] << 8);
    } else {
        BeValue *parts[3] = {r, g, b};
        for (int i = 0; i < 3; i++)
            if (!parts[i] || parts[i]->kind != BE_NUMBER)
                be_yyerror("RGB values must be numbers");
        // Scaling before the conversion keeps fractions: 127.5 becomes 32640, where a colour value
        // can hold only whole steps. Just the low 16 bits are stored, so 256 wraps to 0.
        for (int i = 0; i < 3; i++)
            wide[i] = static_cast<uint16_t>(be_to_int32(parts[i]->v.number * 256));
    }
    auto *l = static_cast<Stream *>(object->v.object);
    // A layer without colours gets room for one. If the allocation fails, the count is 0 and the
    // statement ends without setting a colour or reporting an error.
    if (!l->colours) {
        l->colours = static_cast<uint16_t *>(calloc(3, sizeof(uint16_t)));
        l->colour_count = l->colours ? 1 : 0;
    }
    // An existing array keeps its count; only its first colour is replaced.
    if (l->colours)
        memcpy(l->colours, wide, sizeof wide);
    free_all({object, colour, r, g, b});
}

BeValue *be_get_layer_colour(Stream *layer, BeValue *object) {
    Stream *l = record_of(layer, object, BE_LAYER);
    if (!l)
        be_yyerror("Cannot get color of non-Layer object");
    BeValue *result = be_value_new(BE_COLOUR);
    // For a layer without colours the result stays as be_value_new made it.
    if (l->colours && l->colour_count > 0)
        for (int i = 0; i < 3; i++)
            result->v.colour[i] = static_cast<unsigned char>(l->colours[i] >> 8);
    be_value_free(object);
    return result;
}

void be_set_description(BeValue *object, BeValue *text) {
    if (!text || text->kind != BE_STRING)
        be_yyerror("Description must be a string");
    // Points at the record's own string pointer, so that one replacement below serves all four
    // kinds. It stays null for another kind and for an object without a record, and both get the
    // same error.
    char **field = nullptr;
    if (object && object->v.object) {
        switch (object->kind) {
        case BE_ALGORITHM:
            field = &static_cast<Algorithm *>(object->v.object)->Description;
            break;
        case BE_SURFACE:
            field = &static_cast<Surface *>(object->v.object)->Name;
            break;
        case BE_LAYER:
            field = &static_cast<Stream *>(object->v.object)->Description;
            break;
        case BE_FILTER:
            field = &static_cast<Kernel *>(object->v.object)->Description;
            break;
        default:
            break;
        }
    }
    if (!field)
        be_yyerror("Can only set description for algorithms,surfaces, layers and filters");
    // The record owns its text: the old string is freed and a copy stored, with a null text stored
    // as an empty string.
    safe_free(*field);
    *field = strsave(text->v.text ? text->v.text : "");
    free_all({object, text});
}
