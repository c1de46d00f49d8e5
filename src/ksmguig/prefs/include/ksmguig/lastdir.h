#pragma once
// Last directories and dialog positions: the last path taken per file extension, the file
// chooser's rectangle and each named dialog's rectangle, kept in the preference store so that a
// directory taken in one program is offered by the next. A look-up reloads the store; a put
// writes it at once. A rectangle of all -1 means no position is known. GUI thread only.
#include "rovuzu/rovuzu.h"

// Records the path as the last one of its extension (a path without one is ignored).
void g_put_last_dir_no_das(const char *path);
// *path: a new copy (free with safe_free) of the last path of the extension, or "";
// *rect: the chooser rectangle.
void g_get_last_dir_no_das(const char *extension, char **path, vrect *rect);
// Sets the chooser rectangle; the next g_put_last_dir_no_das stores it.
void g_put_last_g_chsr_rect_no_das(const vrect *rect);
void g_put_last_dialog_rect_no_das(const char *dialog_name, const vrect *rect);
void g_get_last_dialog_rect_no_das(const char *dialog_name, vrect *rect);

// The shared-state service: none is started or consulted; the local store serves.
int g_das_server_is_up(); // 1
int g_start_das_server(); // loads the table and the chooser rectangle; 1
void g_shutdown_das_server();
int g_connect_to_das_server(void **session, void (*notify)(void *)); // 0: no service
void g_das_service_proc_flush();
