#pragma once
// The colour preview item "vcoldisplay": a dialog item that keeps its own copy of a picture and
// draws it enlarged by blocks to the item's size.

#include "colour_preview.h"

#include "rovuzu/rovuzu.h"

namespace ksmhe {

// The item class, registered by its name so that dialogs loaded from resources make it.
const vclass *coldisplay_class();
// The item takes a copy of img (null: none) and, when its dialog is open, draws at once.
void coldisplay_set_image(vdialogItem *item, const vimage *img);
const vimage *coldisplay_image(vdialogItem *item);

// A 24-bit image of the picture's pixels.
vimage *rgb24_image(const Rgb24 &picture);
// What the item draws for a source image at width by height (a new image; null when either is
// empty).
vimage *coldisplay_render(const vimage *source, int width, int height);

// The colour preview window col_dialog of the bundle ksmhe.vr: opened in the middle of the
// screen with the picture in its col_display; its cancel closes it. Null when the bundle or the
// dialog cannot be loaded.
vdialog *colour_preview_open(const Rgb24 &picture);
// A new picture for an open or closed preview window.
void colour_preview_show(vdialog *dialog, const Rgb24 &picture);

} // namespace ksmhe
