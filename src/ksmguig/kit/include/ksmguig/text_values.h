#pragma once
// Text items read and written as integers, reals, texts and lengths with units; items forced to
// a number fall back to their last good value when the focus leaves them with a wrong entry.
// Strings returned are new copies that the caller frees with safe_free. GUI thread only.
#include "rovuzu/rovuzu.h"

// The caller's notify of a forced item, called after each check with the code 3.
using g_text_force_notify = void (*)(vdialogItem *item, vevent *event, int code, void *client_data);
// Attached to a forced item as its item data (owned by the item).
struct g_text_force_info {
    int ivalue;    // the last good value of an integer item
    double fvalue; // the last good value of a real item
    g_text_force_notify notify;
    void *client_data;
};

char *
g_get_text_expand_textitem(vtextitem *item); // environment variables expanded; null item: null
char *g_get_text_expand(vdialog *dialog, const char *name);
char *g_get_text_textitem_function(vtextitem *item);
char *g_get_text_function(vdialog *dialog, const char *name);
char *g_get_text_function_recurse(vdialog *container, const char *name);

int g_get_as_int(vtextitem *item, int dflt);         // a text that is no integer: the default
double g_get_as_float(vtextitem *item, double dflt); // the leading number of the text (atof)
char *g_get_as_text(vtextitem *item, const char *dflt);
int g_text_is_int(vtextitem *item);
int g_text_is_float(vtextitem *item);
int g_text_is_text(vtextitem *item);

void g_text_force_int(vtextitem *item, int value, g_text_force_notify notify, void *client_data);
void g_text_force_float(vtextitem *item, double value, g_text_force_notify notify,
                        void *client_data);
void g_text_force_float_with_precision(vtextitem *item, double value, int digits,
                                       g_text_force_notify notify, void *client_data);
void g_set_as_int(vtextitem *item, int value);
// precision: digits after the point; -1 the default rendering.
void g_set_as_float(vtextitem *item, double value, int precision);

// A length in inches from a number and units ("in", "\"", "''", "pt", "cm", "mm", "m", "km"; no
// units: inches). *units gets the units text (free with safe_free) or null when there was
// none. Unknown units give a warning and the number as inches.
double g_get_val_with_units(vtextitem *item, char **units);
void g_fix_textitems(vdialog *dialog);
