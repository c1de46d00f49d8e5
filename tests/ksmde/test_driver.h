#pragma once
// A small display driver for the engine's tests ("roam_test"): 32-bit tiles copied into the
// canvas's RGB32 image, empty areas painted in the algorithm's background colour, and a count of
// every operation.

#include "ksmde/canvas.h"
#include "ksmde/driver.h"

#include <QImage>

#include <map>
#include <string>

namespace ksmde_test {

extern std::map<std::string, int> g_calls; // operation name -> calls

// Defines the driver "roam_test" (and "roam_test_fails", whose initialisation fails).
void define_test_driver();

// Unregisters every roam callback.
void clear_callbacks();

// A canvas of width x height drawn by "roam_test".
struct TestCanvas {
    QImage image;
    KSMcanvas canvas{};
    TestCanvas(int width, int height, const char *driver = "roam_test");
};

// The image as PPM bytes (P6), for comparison with other tools.
std::string ppm_of(const QImage &image);

} // namespace ksmde_test
