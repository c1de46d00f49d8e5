#pragma once
// The overlay colour by which the main program and the dynamic-link items tell child programs
// what colour to draw in: the environment variable KSM_OVERLAY_COLOR, six hexadecimal digits
// RRGGBB.

extern "C" {

// Sets the variable in the process environment; 0 or error 12.
int setup_ksm_overlay_color(int red, int green, int blue);
// The three channels (0 to 255) of the variable; error 12 "KSM_OVERLAY_COLOR not set".
int get_ksm_overlay_color(int *red, int *green, int *blue);

} // extern "C"
