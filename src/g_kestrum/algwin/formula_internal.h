#pragma once
// What the Formula dialog's two halves share: the editor's state.
#include "rovuzu/rovuzu.h"

#include <string>
#include <vector>

struct ExprNode;
struct Stream;
struct g_chsr_info;

struct FormulaEditor {
    vdialog *dialog = nullptr;
    Stream *layer = nullptr;       // the layer shown (a raster layer), or none
    ExprNode *tree = nullptr;      // the parsed formula text of the layer shown
    bool change_from_here = false; // set while the editor announces its own posted change
    g_chsr_info *open_chooser = nullptr;
    g_chsr_info *save_chooser = nullptr;
    vdict *states = nullptr; // enabled states of the commands by name
    vdialog *comments = nullptr;
    std::vector<vmenu *> menus; // the dialog's menus, fixed and formula menus
    // The pages of the relations view.
    vdialogItem *selected_page = nullptr; // the page button on
    std::vector<g_chsr_info *> dataset_choosers;
};

FormulaEditor *formula_editor();
// The parsed tree of the layer's formula text (parsed when absent; null when it does not parse).
ExprNode *formula_tree(Stream *layer);
void formula_drop_tree();
// The current layer of the current image window, or none.
Stream *formula_current_layer();
vdialogItem *formula_item(const char *name);
