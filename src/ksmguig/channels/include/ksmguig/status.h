#pragma once
// Progress lines and the status text. A back end reports progress as channel messages
// "COMPLETE: <percent>\n" (vcomm.h); its parent recognises and reads them.
#include "rovuzu/rovuzu.h"

// Sends the progress line when the percentage differs from the last one sent (none at first).
void g_status_update_gauge(int percent);
// 1 when the text begins with "COMPLETE:" (upper case).
int g_status_is_percent_complete(const char *text);
// The number after the first 9 characters (as atoi reads it); 0 for a shorter or null text.
int g_status_extract_percent_complete(const char *text);

// The status text shown in the caller's text view: lines are appended at the end, and the
// oldest 1,024 characters leave whenever it holds more than 4,096. GUI thread only.
void g_status_init(vtextitem *view);
void g_status_append_text(const char *text); // requires g_status_init
