// The overlay-colour environment variable.

#include "kestrum/postscript/overlay_colour.h"

#include "kestrum/platform/error_codes.h"

#include <cstdio>
#include <cstdlib>

extern "C" {

// Passes a colour through the environment variable KSM_OVERLAY_COLOR as six hexadecimal digits, so
// 255, 128, 0 is stored as ff8000. Components keep their low eight bits, so 256 becomes 0. Reading
// fails until the variable is set.
int setup_ksm_overlay_color(int red, int green, int blue) {
    const unsigned long value = (static_cast<unsigned long>(red & 0xff) << 16) |
                                (static_cast<unsigned long>(green & 0xff) << 8) |
                                static_cast<unsigned long>(blue & 0xff);
    char text[16];
    snprintf(text, sizeof text, "%06lx", value);
    if (setenv("KSM_OVERLAY_COLOR", text, 1) != 0)
        return kss_error::internal_error("putenv() failed on KSM_OVERLAY_COLOR");
    return 0;
}

int get_ksm_overlay_color(int *red, int *green, int *blue) {
    const char *text = getenv("KSM_OVERLAY_COLOR");
    if (text == nullptr)
        return kss_error::internal_error("KSM_OVERLAY_COLOR not set");
    // Text that does not begin with a hexadecimal number reads as 0, which is black, and not as an
    // error.
    const unsigned long value = strtoul(text, nullptr, 16);
    *red = static_cast<int>((value >> 16) & 0xff);
    *green = static_cast<int>((value >> 8) & 0xff);
    *blue = static_cast<int>(value & 0xff);
    return 0;
}

} // extern "C"
