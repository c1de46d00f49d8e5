#pragma once
// Colours: names and texts ("%d,%d,%d" or a colour name) of 16-bit components, the kit colours
// made from components, fractions and grey levels, and the pairs of a text item and a button
// painted in a colour that share one colour chooser per process. GUI thread only.
//
// Components are 16-bit; an 8-bit value v is v x 257 and a 16-bit value gives its high byte.
// Pure white is avoided: a colour applied in the chooser with 65535 in all three components is
// stored as 65534, and every colour whose three high bytes are 254 is named "White".
#include "rovuzu/rovuzu.h"

// Called whenever the colour of a pair changes (its result is not used).
using g_color_callback = void (*)(const vcolor *color, void *client_data);

struct g_colorchooser_info {
    char *title;          // the chooser's title for this pair (may be empty)
    vtextitem *text_item; // shows the colour's name or numbers
    vdialogItem *button;  // opens the chooser; painted in the colour
    g_color_callback callback;
    const vcolor *color; // the current colour
    void *client_data;
};

// Ties a text item and a button to a colour (16-bit components); both items carry the record
// as their item data. Either item may be null.
g_colorchooser_info *g_color_chooser_set_gui_with_title(const char *title, vtextitem *text_item,
                                                        vdialogItem *button,
                                                        g_color_callback callback,
                                                        unsigned short red, unsigned short green,
                                                        unsigned short blue, void *client_data);
// The same with an empty title (the chooser then reads "Color Chooser").
g_colorchooser_info *g_color_chooser_set_gui(vtextitem *text_item, vdialogItem *button,
                                             g_color_callback callback, unsigned short red,
                                             unsigned short green, unsigned short blue,
                                             void *client_data);
// Sets the colour of the pair that `item` (its text item or its button) belongs to; calls the
// callback when asked. An item without a pair is left alone.
void g_color_chooser_reset_gui(vdialogItem *item, unsigned short red, unsigned short green,
                               unsigned short blue, int call_callback);
// Closes the chooser when it serves this pair and releases the record; the pair's items then
// no longer answer (null does nothing).
void g_colorchooser_free_info(g_colorchooser_info *info);

// The shared colour chooser: opened with an apply function, raised when opened again.
void g_color_chooser_open(vcolorchsrApply apply);
void g_color_chooser_set_color(const vcolor *color);
void g_color_chooser_set_color_rgb(unsigned short red, unsigned short green, unsigned short blue);
// The chooser shows the item's background colour.
void g_color_chooser_set_item(vdialogItem *item);
// The shared chooser, or null before its first use.
vcolorchsr *g_color_chooser_get();

// Paints the item's background in the colour, with black text on light colours and white text
// on dark ones.
void g_set_item_colors(const vcolor *color, vdialogItem *item);
// Kit colours of fractions 0.0 to 1.0 (truncated to 16 bits), and of a grey level.
const vcolor *g_get_color_from_rgb(double red, double green, double blue);
const vcolor *g_get_color_from_gray(double level);

// The name of a colour (only the high bytes count), or "%d,%d,%d" of its high bytes, in one
// static buffer that the next call overwrites.
const char *g_get_color_name(unsigned short red, unsigned short green, unsigned short blue);
// The components of a text: a colour name (any case) gives its stored components; otherwise
// three integers each separated by one character, each clamped to 0 .. 255 and x 257. Missing
// numbers are 0, a null or empty text gives 0, 0, 0.
void g_get_color_values(const char *text, unsigned short *red, unsigned short *green,
                        unsigned short *blue);
// The same as 8-bit values (0 to 255).
void g_get_color_values_255(const char *text, unsigned short *red, unsigned short *green,
                            unsigned short *blue);
// "%d,%d,%d" of the 8-bit values, pure white given as 254,254,254 (free with safe_free).
char *g_get_color_rgb_255(const char *text);
