#pragma once
// The records of the image windows: display devices, one window record per image window and
// one canvas record per drawing item, the current window and the main window, and the look-ups
// every part of the program uses. GUI thread only.
#include "kestrum/records/coordspace.h"
#include "rovuzu/rovuzu.h"

#include <cstdint>

struct Algorithm;
struct DatasetHeader;
struct DeviceStruct;
struct DestStruct;
struct KSMroam_info;
struct KSMcanvas;

struct DeviceStruct {
    DeviceStruct *next;
    DeviceStruct *previous;
    DestStruct *first_dest;
    struct CanvasStruct *first_canvas;
    int screen_width, screen_height;
    double hres, vres;
    char *name; // owned; empty for the primary display
    void *config_3d;
};

struct CanvasStruct {
    vdialogItem *item;
    DeviceStruct *device;
    CanvasStruct *next_canvas;
    vdialog *window;
    int width, height;
    int canvas_x, canvas_y;
    int window_x, window_y;
    double aspect;
    unsigned long native_window;
    void *child_3d;
    vdialog *progress;
    int last_progress;
    vtimer *poll_timer;
    KSMroam_info *roam_view;
    int busy;
    int geolink_mode;
    void *view_3d;
    int view_mode;
    int cursor;
    vmenu *popup_menus[4];
    Dscoord grid_tl, grid_br;
    CoordSpace grid_space;
    int grid_valid;
    DatasetHeader *pixel_grid;
    uint8_t roam_active, zoom_active;
    // A size the program set itself, which the canvas takes keeping the view's extents; 0 x 0
    // when none is awaited.
    int auto_width, auto_height;
    int drag_x, drag_y;
    // What the display engine draws into: the backing image (as large as the screen, so that
    // resizes never move it) and the engine's view of it.
    vimage *backing;
    KSMcanvas *kcanvas;
};

struct DestStruct {
    DestStruct *next;
    DestStruct *previous;
    vdialogItem *canvas_item;
    CanvasStruct *canvas;
    Algorithm *algorithm;
    Algorithm *second_algorithm;
    char *title;
    int number;
    void *annotation;
    void *link;
    void *save_job;
    // The file the person last opened into the window (owned; null when none), which names the
    // window's algorithm while it has no file of its own.
    char *opened_file;
    // The window's algorithm as last opened or saved (owned text; null when not yet kept): the
    // window holds unsaved changes when its algorithm no longer reads so.
    char *kept_algorithm;
    int surface_pos, layer_pos, trans_input_pos, trans_pos, kernel_input_pos, kernel_pos;
};

// The process-wide pointer-event record, data of change 0x100.
struct CanvasPointerEvent {
    int kind; // 0 pressed, 1 released, 2 drag, 3 other report
    uint16_t button;
    uint16_t modifiers;
    Dscoord world;
    int16_t pixel_x, pixel_y;
    double cell_x, cell_y;
    uint16_t repeated; // nonzero for a repeated click (a double click's press)
    uint16_t clicks;   // the click count of the press
};

extern DeviceStruct *device_list;
extern DeviceStruct *current_device;
// The current image window (null for none), for a feature that must know it at an event it did
// not start: the one the shell's window life cycle made current.
DestStruct *app_current_window();
// Called once by the shell: where it keeps the current window.
void app_current_window_kept_in(DestStruct *const *slot);
// The program's main window (null before it is made and once it is gone).
vdialog *app_main_window();
// Called once by the shell with the main window it made: the window keeps the object the program
// finds it through.
void app_main_window_made(vdialog *window);
// The lock under which the kill handler reads the window list; the GUI thread holds it while it
// adds or removes windows.
void shell_lists_lock();
void shell_lists_unlock();
// The main window's status line (the shell shows none: the text is dropped).
void status_message(const char *text);
extern CanvasPointerEvent canvas_pointer_event_record;
// The pointer mode of every image window: 0 roam, 1 zoom, 2 pointer, 3 zoom box. The shell's
// pointer-mode controls change it (set_pointer_mode_all, zoom.h).
int get_pointer_mode();
void pointer_mode_store(int mode);

DestStruct *canvas_find_dest(const CanvasStruct *canvas);
CanvasStruct *canvas_find_by_roam(const KSMroam_info *roam);
CanvasStruct *canvas_find_by_3d(const void *view);
int dest_is_valid(const DestStruct *dest);
void canvas_list_add(CanvasStruct *canvas);
void canvas_list_remove(CanvasStruct *canvas);
int canvas_is_alive(const CanvasStruct *canvas);
void update_current_ptrs(int flag, void *data);
// Told the name of the current window's algorithm when the current window changes (the shell
// shows it in its choosers); null: nobody is.
void set_current_name_listener(void (*listener)(const char *name));
void config_load();

// Image windows.
void open_image_window(const char *device);
void open_image_window_at(const char *device, int x, int y, int width, int height);
// The new window (current from then on), or null when none could be opened.
DestStruct *open_image_window_for_gcp(const char *device, int x, int y, int width, int height,
                                      int placement);
void dest_create(const char *device, int x, int y, int width, int height, int placement);
void dest_set_current(DestStruct *dest);
void dest_set_title_from_alg(DestStruct *dest);
void dest_update_title(DestStruct *dest);
void dest_show_title(DestStruct *dest, const char *text);
int dest_close(DestStruct *dest);
DeviceStruct *device_create(const char *name);
int device_list_add(DeviceStruct *device);
void image_dialog_class();
// The canvas takes the geometry its window now has.
void canvas_follow_window(CanvasStruct *canvas);
// The number the next window gets.
int dest_next_number();
