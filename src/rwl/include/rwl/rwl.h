#pragma once
// Read/write links: the event library through which a link program edits a dynamic-link layer
// while the main program shows it. Each side reads a named pipe of its own (a FIFO in a private
// directory) and writes the other side's: the main program publishes its pipe in RWL_INFO, the
// link program joins with RWL_EVENT_CONNECT naming its own pipe.
//
// Wire format: every event is a little-endian 32-bit length (the whole event, this word
// included) and a 32-bit type, then the type's fixed fields at natural alignment; an event with
// strings is followed by one section per string (a 32-bit byte count, the bytes, one zero byte),
// its string slots in the fixed part carrying zeros.
//
// The library keeps its pack, receive and error buffers process-wide and takes no locks: one
// thread of a process uses it.

#include <cstdint>
#include <cstdio>

struct CoordSpace;

extern "C" {

enum RwlEventType {
    RWL_EVENT_NONE = 0,
    RWL_EVENT_WINDOWID = 1,
    RWL_EVENT_CSPACE = 2,
    RWL_EVENT_DRAW_ALL = 3,
    RWL_EVENT_DRAW_RECT = 4,
    RWL_EVENT_POINTER = 5,
    RWL_EVENT_FILENAME = 6,
    RWL_EVENT_COLOR = 7,
    RWL_EVENT_EXTENTS = 8,
    RWL_EVENT_DISCONNECT = 9,
    RWL_EVENT_ERROR = 10,
    RWL_EVENT_QUERY_WINDOWID = 11,
    RWL_EVENT_QUERY_CSPACE = 12,
    RWL_EVENT_QUERY_FILENAME = 13,
    RWL_EVENT_QUERY_COLOR = 14,
    RWL_EVENT_QUERY_EXTENTS = 15,
    RWL_EVENT_POINTER_ON = 16,
    RWL_EVENT_POINTER_OFF = 17,
    RWL_EVENT_INVALIDATE_ALL = 18,
    RWL_EVENT_INVALIDATE_RECT = 19,
    RWL_EVENT_CONNECT = 20,
    RWL_EVENT_STATUS = 21,
    RWL_EVENT_QUERY_STATUS = 22,
    RWL_EVENT_POSTSCRIPT = 23,
    RWL_EVENT_BATCH_STRING = 24,
    RWL_EVENT_BATCH_FILE = 25,
    RWL_EVENT_SET_ZOOM_MODE = 26,
    RWL_EVENT_SET_POINTER_MODE = 27,
    RWL_EVENT_DRAW_DRAG_BOX = 28,
    RWL_EVENT_DRAW_DRAG_CROSS = 29,
    RWL_EVENT_UNDRAW_DRAG = 30,
    RWL_EVENT_SET_ZOOM_BOX_MODE = 31,
    RWL_EVENT_SET_ROAM_MODE = 32,
};

// Error codes of the library's operations (0 is success).
enum RwlError {
    RWL_ERR_UNKNOWN_TYPE = 1,
    RWL_ERR_NO_INFO = 2,
    RWL_ERR_MEMORY = 3,
    RWL_ERR_CREATE_PIPE = 4,
    RWL_ERR_UNIQUE_NAME = 5,
    RWL_ERR_NULL_EVENT = 6,
    RWL_ERR_OPEN_PEER = 7,
    RWL_ERR_ENVIRONMENT = 8,
    RWL_ERR_READ = 9,
    RWL_ERR_WRITE = 10,
    RWL_ERR_BAD_FD = 11,
    RWL_ERR_WAIT = 14,
    RWL_ERR_TIMEOUT = 15,
    RWL_ERR_LINK = 16,
    RWL_ERR_EMPTY_READS = 17,
};

struct RwlConnection {
    int read_fd;          // the pipe this side reads, or -1
    int write_fd;         // the peer's pipe, open for writing, or -1
    int role;             // 1 the main program's side, 0 the link program's, -1 not open
    char *link_pipe_name; // the pipe the link program reads
    char *main_pipe_name; // the pipe the main program reads (RWL_INFO)
    intptr_t client_data;
    int window_id; // of the last RWL_EVENT_WINDOWID received
    int backing_id;
    int view_width; // of the last RWL_EVENT_EXTENTS received
    int view_height;
};

// The main program's pointer record as a link program receives it.
struct RwlPointer {
    int32_t event_type;
    uint16_t button;
    uint16_t modifier;
    double alg_x, alg_y;
    int16_t screen_x, screen_y;
};

// An event: the wire's length and type, and the type's fields; strings are owned by the event.
struct RwlEvent {
    int32_t length;
    int32_t type;
    union {
        struct {
            int32_t windowid, backing_id, colormap_id;
            char *display;
        } windowid;
        struct {
            int32_t coordsystype;
            double rotation;
            char *datum, *projection, *units;
        } cspace;
        struct {
            int32_t x, y, w, h;
        } rect; // DRAW_RECT, INVALIDATE_RECT, DRAW_DRAG_BOX
        struct {
            int32_t pointer_event_type, button, modifier;
            double alg_x, alg_y;
            int32_t screen_x, screen_y;
        } pointer;
        struct {
            char *fname;
        } filename;
        struct {
            double red, green, blue;
        } color;
        struct {
            double tlx, tly, brx, bry;
            int32_t width, height;
            double dpi_across, dpi_down;
        } extents;
        struct {
            int32_t code;
            char *message;
        } error;
        struct {
            char *message;
        } connect;
        struct {
            int32_t id;
        } status; // STATUS, QUERY_STATUS
        struct {
            char *text;
        } text; // POSTSCRIPT, BATCH_STRING
        struct {
            char *filename;
        } batch_file;
        struct {
            int32_t x, y;
        } cross;
    } u;
};

// Connections and pipes.
int RWL_create_connection(RwlConnection **connection);
int RWL_free_connection(RwlConnection **connection);
char *RWL_make_pipe_name(void);
int RWL_create_pipe(const char *name, RwlConnection *connection);
int RWL_open_server(RwlConnection *connection, const char *name);
int RWL_open_client(RwlConnection *connection, const char *name);
int RWL_close(RwlConnection *connection);
int RWL_get_read_fd(const RwlConnection *connection, int *fd);
int RWL_get_write_fd(const RwlConnection *connection, int *fd);
int RWL_set_client_data(RwlConnection *connection, intptr_t data);
int RWL_get_client_data(const RwlConnection *connection, intptr_t *data);
int RWL_poll(RwlConnection *connection, int seconds);

// Events.
int RWL_send_event(RwlConnection *connection, RwlEvent *event);
int RWL_receive_event(RwlConnection *connection, RwlEvent **event);
int RWL_free_event(RwlEvent *event);
const char *RWL_event_name(const RwlEvent *event);
int RWL_print_event(FILE *stream, const RwlEvent *event);
int RWL_drag_cross_size(void);

// Senders: one per type.
int RWL_send_simple(RwlConnection *connection, int type);
int RWL_send_draw_all(RwlConnection *connection);
int RWL_send_disconnect(RwlConnection *connection);
int RWL_send_query_windowid(RwlConnection *connection);
int RWL_send_query_cspace(RwlConnection *connection);
int RWL_send_query_filename(RwlConnection *connection);
int RWL_send_query_color(RwlConnection *connection);
int RWL_send_query_extents(RwlConnection *connection);
int RWL_send_pointer_on(RwlConnection *connection);
int RWL_send_pointer_off(RwlConnection *connection);
int RWL_send_invalidate_all(RwlConnection *connection);
int RWL_send_set_zoom_mode(RwlConnection *connection);
int RWL_send_set_pointer_mode(RwlConnection *connection);
int RWL_send_undraw_drag(RwlConnection *connection);
int RWL_send_set_zoom_box_mode(RwlConnection *connection);
int RWL_send_set_roam_mode(RwlConnection *connection);
int RWL_send_windowid(RwlConnection *connection, int window_id, const char *display, int backing_id,
                      int colormap_id);
int RWL_send_cspace(RwlConnection *connection, const CoordSpace *space);
int RWL_send_draw_rect(RwlConnection *connection, int x, int y, int w, int h);
int RWL_send_invalidate_rect(RwlConnection *connection, int x, int y, int w, int h);
int RWL_send_draw_drag_box(RwlConnection *connection, int x, int y, int w, int h);
int RWL_send_pointer(RwlConnection *connection, const RwlPointer *pointer);
int RWL_send_filename(RwlConnection *connection, const char *name);
int RWL_send_postscript(RwlConnection *connection, const char *text);
int RWL_send_batch_string(RwlConnection *connection, const char *text);
int RWL_send_batch_file(RwlConnection *connection, const char *name);
int RWL_send_connect(RwlConnection *connection, const char *pipe_name);
int RWL_send_color(RwlConnection *connection, double red, double green, double blue);
int RWL_send_extents(RwlConnection *connection, double tlx, double tly, double brx, double bry,
                     int width, int height, double dpi_across, double dpi_down);
int RWL_send_error(RwlConnection *connection, int code, const char *message);
int RWL_send_query_status(RwlConnection *connection, int id);
void RWL_send_status(RwlConnection *connection, int id);
int RWL_send_draw_drag_cross(RwlConnection *connection, int x, int y);

// Errors: the text of the last failure ("" when none), and the recorders (the second appends
// the system error and prints the text on the standard error stream).
const char *RWL_error_text(void);
int RWL_set_error(int code, const char *format, ...) __attribute__((format(printf, 2, 3)));
int RWL_setup_error(int code, const char *format, ...) __attribute__((format(printf, 2, 3)));

} // extern "C"
