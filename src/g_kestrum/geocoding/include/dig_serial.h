#pragma once
// The digitizing tablet's serial line and the tablet-to-map transform: one digitizer per
// process, its state shared by the session dialog, the line and the transform.

#include "dig_tablet.h"
#include "records.h"

#include <string>

struct DigConfigInfo;
struct DigSessionInfo;
struct DigTypeInfo;
struct WarpControl;

struct DigitizerState {
    // Files of the session; owned by the session dialog.
    DigSessionInfo *session = nullptr;
    DigConfigInfo *config = nullptr;
    DigTypeInfo *type = nullptr;
    std::string type_path;    // absolute path of the type file
    std::string config_path;  // absolute path of the configuration file
    std::string session_path; // absolute path of the session file

    // The line.
    int fd = -1;
    bool port_open = false;
    bool heard = false; // the tablet has sent something since the line was opened
    TabletFormat format;
    TabletReader reader;
    TabletRecord record;

    // The transform and the announcements.
    double TabletTransform[6] = {};
    bool transform_valid = false;
    bool pen_down = false;
    CanvasPointerEvent event{};

    // The control point (0 to 2) being digitized, or -1.
    int selected_point = -1;
    // The session dialog's parts of a record and of a reset line; null while it has none.
    void (*show_point_reading)(int point, double x, double y) = nullptr;
    void (*line_was_reset)() = nullptr;
    void (*set_close_enabled)(bool enabled) = nullptr;
};

DigitizerState &dig_state();

void dig_warning(const char *text);

int dig_open_serial_port(const char *port, int baud, int data_bits, int stop_bits, int parity,
                         int *fd);
int dig_prepare_serial_port();
int dig_reopen_serial_port();
int dig_check_type_file();
int dig_recheck_type_file();
// Starts the watch of an opened port and marks it open.
void dig_start_watch();
void dig_serial_input(int fd);
int dig_read_record(TabletRecord *record);
void dig_close_serial_port();

int dig_compute_transform();
int dig_update_transform();
int dig_fit_transform();
void dig_process_record(const TabletRecord &record);
WarpControl *dig_get_coordspace();
