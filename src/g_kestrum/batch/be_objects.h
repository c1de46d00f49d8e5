#pragma once
// The objects a batch script works on: the current window, algorithm, surface, layer, formula,
// transform and filter of the running job.

struct Algorithm;
struct Surface;
struct Stream;
struct Formula;
struct Transform;
struct Kernel;

struct BeCurrentObjects {
    void *window; // the display side's window (a DestStruct)
    Algorithm *algorithm;
    Surface *surface;
    Stream *layer;
    Formula *formula;
    Transform *transform;
    Kernel *filter;
};

extern BeCurrentObjects be_current;

// The current object of a value kind BE_WINDOW..BE_FILTER, or null.
void *be_current_of(int kind);

// The title of a window (null when it has none); the display side registers the reader.
extern const char *(*be_window_title_hook)(void *window);
const char *be_window_title(void *window);

// The screen size GET SCREEN answers.
extern int be_screen_width;
extern int be_screen_height;

struct BeValue;

// Registry kinds.
enum BeRegistryKind {
    BE_REG_WINDOW,
    BE_REG_ALGORITHM,
    BE_REG_SURFACE,
    BE_REG_LAYER,
    BE_REG_FORMULA,
    BE_REG_TRANSFORM,
    BE_REG_FILTER,
    // A deleted algorithm that the script made: no search finds it, the job's end frees it.
    BE_REG_DELETED_ALGORITHM
};
int be_obj_register(int kind, void *object);
int be_obj_unregister(int kind, void *object);
void *be_obj_first(int kind);
void *be_obj_last(int kind);
void *be_obj_next(int kind, void *object);
void *be_obj_prev(int kind, void *object);
void be_obj_release_all();
// The registered algorithm whose surfaces hold the layer, or null.
Algorithm *be_algorithm_of_layer(const Stream *layer);

// Whether the current algorithm or an algorithm of the script holds the surface, layer,
// transform or filter (an object alone in its list has no links to tell).
bool be_held_by_an_algorithm(const void *object);

void be_current_follow();

// Requests to the GUI thread (the codes of the request dispatcher); null: no display, every
// request answers 0.
extern long (*be_gui_request)(int code, long first, long second);
// Loads a dataset into a layer of an algorithm as the program does (0, or the library's error);
// null: the dataset header is read alone.
extern int (*be_load_layer_hook)(Algorithm *algorithm, Stream *layer, const char *dataset);

// GO: runs the algorithm to completion at width x height, its transforms getting the run's
// histograms: 1, or 0 with $ERROR set. The program's set-up for output (null: the algorithm only
// asks for histograms).
int be_go_alg(Algorithm *algorithm, int width, int height);
extern void (*be_setup_output_hook)(Algorithm *algorithm);

// Statements and value forms on objects; each takes over its operands.
BeValue *be_new_object(int kind, int type); // kind BE_WINDOW..BE_FILTER
BeValue *be_new_window(BeValue *x, BeValue *y, BeValue *w, BeValue *h);
void be_select(BeValue *v);
BeValue *be_current_query(int kind);
// FIRST 0, LAST 1, NEXT 2, PREV 3 of a window, algorithm or surface.
BeValue *be_step_object(int which, int kind);
// Layer searches: which as above; active; layer class 0 any, 1 raster, 2 vector, 3 a type.
BeValue *be_step_layer(int which, bool active, int layer_class, int type);
int be_layer_type_of(BeValue *v);
// Transform and filter searches: which as above; input null: the layer's own list; type -1: any.
BeValue *be_step_chain(int which, bool filter, BeValue *input,
                       int type); // a layer-type operand (a keyword's value or a variable)
// The right-hand side of an assignment from a navigation form: stops when it found nothing.
BeValue *be_navigation_rhs(BeValue *v, int which); // which: -1 CURRENT, else as above
BeValue *be_copy_value(BeValue *v);
BeValue *be_copy_algorithm_from_window(BeValue *window);
void be_copy_to_window(BeValue *algorithm, BeValue *window);
void be_turn(BeValue *object, BeValue *on);
void be_set_input_band(BeValue *object, BeValue *input, BeValue *band);
BeValue *be_get_band_count(BeValue *layer);
// GET layer CELL TYPE (0), CELL SIZEX (1), CELL SIZEY (2).
BeValue *be_get_layer_dataset_info(BeValue *layer, int what);
// GET layer OUTPUT / INPUT n TRANSFORM or FILTER COUNT (input null: the output lists).
BeValue *be_get_chain_count(BeValue *layer, bool filters, BeValue *input);
void be_set_layer_dataset(BeValue *layer, BeValue *name);
// GET layer BAND n DESCRIPTION, FORMULA, VISIBILITY; X_COORD (want_x 1) or Y_COORD FROM x y.
BeValue *be_get_band_description(BeValue *layer, BeValue *band);
BeValue *be_get_layer_formula(BeValue *layer);
BeValue *be_get_layer_visibility(BeValue *layer);
BeValue *be_get_layer_cell_extent(int want_x, BeValue *layer, BeValue *cell_x, BeValue *cell_y);
// Loads the layer's dataset header when it has none (stops the script when it cannot): 1.
int be_layer_load_header(Stream *layer);
