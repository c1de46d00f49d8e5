#pragma once
// The digitizer session dialog: the session's type, configuration and session files, the map
// coordinate space and the three control points that tie the tablet to the map.

struct vobject;
struct vdialog;

void dig_session_cb(vobject *item);
// Builds the dialog when needed, shows it and raises it.
void dig_session_open();
// The dialog while it exists, else null.
vdialog *dig_session_dialog();
// The session chooser's answer: loads a session file; 0 accepts it, 1 refuses it.
int dig_session_load(const char *path);
// The type and configuration choosers' answers; 0 accepts the file, 1 refuses it.
int dig_session_read_type(const char *path);
int dig_session_read_config(const char *path);
// The save-as chooser's answer.
int dig_session_save_as(const char *path);
// The coordinate type chosen in the menu: 1 RAW, 2 eastings/northings, 3 latitude/longitude.
void dig_session_set_coordsystype(int type);
// A datum or projection chosen for the control points.
void dig_session_set_datum(const char *datum);
void dig_session_set_projection(const char *projection);
// Selects a control point (0 to 2) for digitizing, or clears it as its toggle switched off.
void dig_session_select_point(int point, bool on);
// The commands: 0 go, 1 quit, 2 save, 3 help, 4 datum, 5 projection, 6 close the connection.
void dig_session_command(int selector);
