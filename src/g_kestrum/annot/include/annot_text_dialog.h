#pragma once
// The text style window ("annot_text_dialog"): the contents, font, size, angle, justification
// and colour of the selected text objects, the colour of other objects, and their page-relative
// and fixed-box flags. It shows the current object when the selection changes and applies each
// edit at once to the selected objects of the current annotation. Made once, then shown and
// hidden. GUI thread only.
#include "annot_state.h"

#include <string>

struct TextLine;

// Makes the window the first time (later calls do nothing).
void annot_text_dialog_open();
// Opens the window when needed and fills it from the object (null: from the selection, or the
// form for a new text); nothing while the state's pending action is 1 or 2.
void annot_text_dialog_update(AnnotDataStruct *state, VectorObject *object);
// 0: the items insensitive, not editable and empty, applying stopped; 1: sensitive and editable.
void annot_text_dialog_clear(int flag);
// Applies the window to the selected objects of the current annotation.
void annot_text_apply();
// Hides the window and the symbol chooser when they are shown.
void annot_text_dialog_hide();
// The annotation change hook: refills the window unless the change was its own.
void annot_text_changed_cb();

// Item handlers.
void annot_text_contents_notify(vdialogItem *item, vevent *event, int code);
void annot_text_font_notify(vdialogItem *item, vevent *event, int code);
void annot_text_list_notify(vdialogItem *item, vevent *event, int code);
void annot_text_just_notify(vdialogItem *item, vevent *event, int code);
int annot_text_command(int command);
void annot_text_symbol_chosen(vdialog *chooser, const char *text, void *data);
void annot_text_font_chosen(vdialog *chooser, const char *font, void *data);
void annot_text_colour_chosen(const vcolor *colour, void *data);
void annot_text_key_down(vdialog *dialog, vevent *event);
void annot_text_insert_symbol_cb();

// The lines joined with line feeds (empty for none); the caller frees it.
char *annot_text_join_lines(const TextLine *first);
// Splits the text at line feeds into lines 0, 1, 2 ... of the object when the apply came from
// the contents item (an empty text: one empty line).
void annot_text_set_lines(AnnotDataStruct *state, const char *text, VectorObject *object);

// The option menus' values: an empty entry (0.001, which no typed value matches), the eleven
// shown values and a last 0.001.
extern const double annot_text_size_values[13];
extern const double annot_text_angle_values[13];
// The entry a typed value selects: the first of the 13 equal to it, else 0 (the empty entry).
int annot_text_entry_of(const double values[13], double value);
// A point size as the size item shows it: "%.2lf" without trailing zeros, one kept after the
// point ("12.5", "12.0").
std::string annot_text_size_text(double points);
// An angle brought into [0, 360) by whole turns.
double annot_text_normalised_angle(double degrees);

// For the checks: the window (null before first use) and whether it applies.
vdialog *annot_text_dialog();
int annot_text_dialog_applies();
