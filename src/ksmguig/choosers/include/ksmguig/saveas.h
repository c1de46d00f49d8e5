#pragma once
// The "Save as Dataset" dialog, one per process: the user chooses how an algorithm is written to
// a new raster dataset (output mode, cell type, null value, size, resolution, world file and
// output transforms, a foreign format's options) while the dialog keeps an estimate of the file
// size. The dialog writes nothing: it fills the caller's information record and ends with the
// caller's completion function. GUI thread only.
#include "kestrum/engine/translator.h" // raster_feature_set

#include <cstdint>

struct Algorithm;

// An output mode offered: identifier 3 is the multi-layer dataset, any other an 8-bit RGB image.
struct g_saveas_mode {
    int32_t identifier;
    const char *name; // null ends a list
};

// Which fields of a state block are given.
enum : int32_t {
    G_SAVEAS_MODES = 0x1,
    G_SAVEAS_CELL_TYPES = 0x2,
    G_SAVEAS_NULL_VALUE = 0x4,
    G_SAVEAS_SIZE = 0x8,
    G_SAVEAS_RESOLUTION = 0x40,
};

// What the opener offers (on its stack; read only during the calls that take it).
struct g_saveas_state {
    int32_t flags;
    const g_saveas_mode *modes;
    // Bit set of the cell types offered: bit (code - 1) of each CellType code, so 0x2 is
    // Unsigned8BitInteger and 0x1FE every type up to IEEE8ByteReal. g_saveas_gui_get_state writes
    // the chosen cell type code here instead.
    int32_t cell_types;
    float null_value; // written by g_saveas_gui_get_state only
    int32_t width;
    int32_t height;
    int32_t x_resolution;
    int32_t y_resolution;
};

// The caller's save-as information, filled while the user edits.
struct g_saveas_info {
    int32_t progress_flag;
    int32_t width;  // cells across
    int32_t height; // lines down
    int32_t caller_word1;
    double null_value;
    int32_t null_value_set;
    int32_t cell_type; // CellType code, 2 to 9
    int32_t caller_words2[2];
    int64_t size_estimate; // bytes; 0 unknown
    double width_inches;
    double height_inches;
    double cell_width; // algorithm units (degrees for a geodetic space)
    double cell_height;
    int32_t x_resolution; // dots per inch
    int32_t y_resolution;
    int32_t output_mode;
    int32_t caller_words3[4];
    uint8_t output_page; // 1: the output covers the algorithm's page
    Algorithm *algorithm;
    char *output_file;
    int32_t caller_word4;
    void *progress_window;
    int32_t caller_word5;
    RasterTranslator *translator; // null: the system's own format
    raster_feature_set format_options;
    uint8_t delete_output_transforms;
    uint8_t maintain_aspect;
};

// Called once, after the dialog is gone: 1 after OK, 0 after Cancel.
using g_saveas_done = void (*)(int ok);

// Sets the dialog up for the algorithm without opening it: 0 for a null algorithm or record,
// else 1 (also when the dialog could not be loaded).
uint8_t g_saveas_gui_init(Algorithm *algorithm, g_saveas_info *info, g_saveas_state *state,
                          g_saveas_done done);
int g_saveas_gui_open(g_saveas_state *state);      // always 1
int g_saveas_gui_set_state(g_saveas_state *state); // 0 for a null block
int g_saveas_gui_get_state(g_saveas_state *state); // 0 for a null block
int g_saveas_gui_close();                          // always 1
