#pragma once
// Read/write dynamic links: a link program (the layer's EditProgram) edits a dynamic-link layer
// of an image window while the window shows it, exchanging events with the main program.
// Everything here runs in the GUI thread.
#include "rwl/rwl.h"

#include "kestrum/platform/process.h"

struct Algorithm;
struct DestStruct;
struct KsmGsInfo;
struct Stream;
struct vrect;

struct RwlLinkStruct {
    int watched_fd;   // registered with the input poller, -1 when none
    int connected;    // RWL_EVENT_CONNECT arrived
    int read_fd;      // the connection's read descriptor
    int pointer_flag; // RWL_EVENT_POINTER_ON / OFF
    ksm_pid child;    // the started EditProgram, -1 before it is started
    DestStruct *window;
    Algorithm *algorithm; // the window's algorithm when the link started
    Stream *layer;        // the dynamic-link layer being edited
    RwlConnection *connection;
    int box_drawn;
    int box[4]; // x, y, w, h
    int cross_drawn;
    int cross[2]; // x, y
};

extern RwlLinkStruct *current_rwl_link;

// Starts the layer's edit program linked to the window.
void rwl_link_start(DestStruct *window, Stream *layer);
void rwl_link_stop(RwlConnection *connection, int redraw);
void rwl_incoming_event_cb(int fd);
void rwl_change_listener(int flag, void *data);
int rwl_link_check(RwlLinkStruct *link);
int rwl_send_window_id(RwlConnection *connection, const DestStruct *window);
int rwl_send_layer_filename(RwlConnection *connection, const Stream *layer);
int rwl_send_layer_color(RwlConnection *connection, const Stream *layer);
int rwl_send_alg_extents(RwlConnection *connection, const Algorithm *algorithm);
int rwl_send_failed(RwlLinkStruct *link);
int rwl_write_text_file(const char *path, const char *text);
int rwl_gs_setup(KsmGsInfo **info, const DestStruct *window, const Algorithm *algorithm);
int rwl_gs_check(KsmGsInfo *info, int seconds);

// Hooks of the window code.
void rwl_window_draw_rect(DestStruct *window, const vrect *rect);
void rwl_window_closing(DestStruct *window);
void rwl_window_changed(DestStruct *window);
void rwl_pointer_moved(DestStruct *window);
