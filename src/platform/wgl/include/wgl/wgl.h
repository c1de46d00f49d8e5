#pragma once
// The window-system binding of the 3-D views. A context is an OpenGL context of the
// compatibility profile whose window is a pair of framebuffers of the view's size standing for
// the front and the back buffer. Buffers are named by their OpenGL enumerations (GL_FRONT,
// GL_BACK and their _LEFT/_RIGHT forms) as plain numbers. A context is bound by this layer only;
// binding one releases whatever the calling thread had bound.
#include <cstdint>

namespace wgl {

struct Context;

// A context on the host's child widget (a QWidget, painted with the front buffer at each
// presentation), or with no widget on a headless window of the given size. `depth16` asks for a
// 16-bit depth buffer instead of a 24-bit one. Null when the display has no OpenGL.
Context *create_context(void *widget, int width, int height, bool depth16);
void delete_context(Context *context);
// Whether OpenGL contexts can be made at all (the EGL display initialises).
bool available();

// The EGL error of the last context that could not be made (0 before any failed).
long last_error();

bool make_current(Context *context);
void unbind();
Context *current();

// The framebuffers take the new size (their contents are lost); the widget moves and resizes.
void move_window(Context *context, int x, int y, int width, int height);
void size(const Context *context, int *width, int *height);

// Buffer selection for drawing and reading; the context must be current.
void select_draw_buffer(Context *context, unsigned buffer);
void select_read_buffer(Context *context, unsigned buffer);
// The buffer drawing goes to: GL_FRONT or GL_BACK.
unsigned selected_draw_buffer(const Context *context);
// Copies back to front and presents the front buffer.
void swap(Context *context);
// Presents the front buffer (a drawing into it ends with glFinish).
void present(Context *context);
// The front buffer's pixels, RGBA top row first (width x height x 4 bytes).
bool read_front(Context *context, uint8_t *rgba);

// The window format the pair stands for.
inline bool double_buffered() {
    return true;
}
inline bool stereo() {
    return false;
}

// The widget's screen logical DPI (100 x 100 without a screen), then KSM3D_XDPI_OVERRIDE and
// KSM3D_YDPI_OVERRIDE when they are positive reals (a bad value is named on the library's error
// stream and ignored).
void dpi(const Context *context, double *x, double *y);
// A DPI setting's text: a positive real, else 0 after naming the bad value.
double parse_dpi(const char *name, const char *text);
// The display's device name: its renderer string.
const char *device_name();
// An entry point of OpenGL or of its extensions; null when there is none.
void *proc_address(const char *name);
// Glyph lists of the system's monospace face for characters first .. first + count - 1 at
// display lists base + first ...: each draws its glyph with glBitmap at the raster position and
// moves it by the glyph's advance. The context must be current; false when no face is found.
bool use_font_bitmaps(unsigned first, unsigned count, unsigned base);
// The front buffer to the clipboard; false (after "Could Not Place Data on Clipboard") when the
// clipboard refuses it.
bool copy_to_clipboard(Context *context);

} // namespace wgl
