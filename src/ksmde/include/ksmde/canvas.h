#pragma once
// The window a display-engine view draws into: a canvas that the host gives. It holds the
// backing image of the drawing area, where the drawing area sits in it, where the window is on
// the screen, the driver that draws into it and a hook through which the host shows a rectangle
// of the image once it has been drawn. The toolkit layer wraps a canvas in a window.

#include <cstdint>

class QImage;

extern "C" {

struct KSMcanvas;

// Shows the rectangle (window-relative to the drawing origin) of the backing image.
typedef void (*KSMcanvas_show_fn)(KSMcanvas *canvas, int x, int y, int width, int height);

struct KSMcanvas {
    // Name of the driver that draws into the canvas: "roam_memory" (no application needed) or
    // "roam_qt" (QPainter, display described by the screen).
    const char *driver;
    // roam_memory only: the forced depth, 8, 15, 16, 24 or 32 bits per pixel.
    int32_t depth;
    // The canvas id: the first number of the name of the window's shared memory bitmap.
    int32_t id;
    // The backing image of the drawing area; owned by the host, drawn by the driver.
    QImage *image;
    int32_t origin_x, origin_y; // drawing origin inside the backing image
    int32_t screen_x, screen_y; // position of the window on the screen
    KSMcanvas_show_fn show;     // may be null
    void *host_data;            // the host's own
};

} // extern "C"
