#pragma once
// The output end of every PostScript generation: one psinfo record per generation holds the
// descriptors that receive the text, a 512-byte output buffer, the map-to-device transform, the
// overlay colour, the current font and the map lists of a map composition.
//
// Writing is buffered and goes to every descriptor in turn. A failed write records error 5
// ("KSMPSwrite error(fd = %d):", the system's error text, the program name and the first
// unwritten bytes). While a generation runs (error_exit set) a failed write does not return: the
// generation ends there and reports 5. Outside a generation the write functions return 5.
//
// Device units: a map coordinate (x, y) becomes dx = (x - origin_x) * scale_x,
// dy = (y - origin_y) * scale_y, turned by the page rotation when it is not 0.

#include <cstdint>

struct Algorithm;
struct LegendRule;
struct LinkInitData;
struct VectorObject;

extern "C" {

// A page box in map coordinates.
struct PsBox {
    double left;
    double top;
    double right;
    double bottom;
};

enum { PS_FORMAT_SIZE = 4096, PS_OUT_SIZE = 512 };

struct psinfo {
    // Objects kept for drawing after the map items (old map mode), each with the coordinate
    // type of its dataset (1 RAW, 2 EN, 3 LL) and the page box it came with.
    int32_t deferred_count;
    VectorObject **deferred_objects;
    int32_t *deferred_kinds;
    PsBox *deferred_boxes;
    // Map items collected from map boxes and map polygons, with the objects that named them.
    int32_t item_count;
    LegendRule **items;
    VectorObject **item_objects;
    LinkInitData *link; // the page: not owned
    double dpi_x;       // device dots per inch across
    int32_t is_en;      // 1 when the page is EN
    double origin_x;    // the page's bottom-left corner in map coordinates
    double scale_x;     // device units per map unit
    double origin_y;
    double scale_y;
    double rotation; // page rotation, radians
    Algorithm *algorithm;
    char *alg_file; // owned: the algorithm file the link names, when read from it
    int *fds;       // descriptors that receive the text, in order
    int32_t fd_count;
    double sin_rotation;
    double cos_rotation;
    // PostScript libraries already written into the current map (names compared without case).
    int32_t include_count;
    char **includes;
    char *format_buffer; // owned, PS_FORMAT_SIZE bytes
    char *print_buffer;  // owned, PS_FORMAT_SIZE bytes
    char *out_buffer;    // owned, PS_OUT_SIZE bytes
    int32_t out_length;
    double overlay_red; // 0 to 1
    double overlay_green;
    double overlay_blue;
    int32_t font_style; // 0 normal, 1 bold, 2 italic, 3 bold italic
    int32_t justification;
    float text_rotation; // degrees
    float text_size;     // points
    char *font_name;     // owned
    int32_t error_exit;  // non-zero while a generation catches failed writes
    int32_t old_map;     // 1 while an old-style map is generated
    double map_scale;
};

// Allocates the three buffers of a zero-filled record; 0, or 1 when memory runs out.
int KSMPSalloc_buffers(psinfo *ps);

int KSMPSwrite(psinfo *ps, const void *bytes, int count);
int KSMPSflush(psinfo *ps);
// Formats under the percent rule: a percent sign that does not begin a conversion (one of
// ".0123456789cdefgilnopsux" after it) is written as itself, so "%%" writes "%%" and "%!" "%!".
int KSMPSprintf(psinfo *ps, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Writes the text escaped for a PostScript string: "(", ")" and "\" get a backslash.
int DumpOneStr(psinfo *ps, const char *text);
// The document head (with the installation's vector macro file) and tail. PDumpStart returns 1
// when the macro file cannot be opened, after writing "%!".
int PDumpStart(psinfo *ps);
int PDumpEnd(psinfo *ps);
// Frees everything the record owns (buffers, font name, algorithm file name, include names, map
// lists); the record itself stays the caller's.
int free_psinfo_data(psinfo *ps);

// The device position of a map coordinate, as doubles.
void KSMPSdevice(const psinfo *ps, double x, double y, double *dx, double *dy);

} // extern "C"
