#pragma once
// Online help (HTML pages of the installation opened with xdg-open), the splash window, the
// About dialog, the tip of the day and the web browser. GUI thread only.
#include "rovuzu/rovuzu.h"

// Opens "online_manuals/linux/<stem>.html" of the installation (User_Guide when `file` is null
// or empty; a ".hlp" name gives its stem) at the anchor `topic` when given. 0 when the viewer
// started, 1 when it could not be.
int g_ksm_help(const char *file, const char *topic);
// A menu notify: the help file named by the menu item's data (a text) followed by ".hlp".
void g_ksm_help_from_menu(vmenu *menu, vmenuItem *item);
// The quick reference, online_manuals/unix/Quick_Reference.html.
int g_view_current_help();
int g_ksm_close_help(); // 0; the viewer is another program, nothing to close

// Shows the splash window and calls `callback` once it has been drawn, then closes it. 1, or 0
// for a null callback or a missing dialog.
int g_splash(void (*callback)(), const char *icon_name);
void g_splash_close();
int g_about(); // 1, or 0 without the dialog

// Shows the next tip of config/tips_7.1.ksm when "Show tips at startup 7.1" is on.
void g_tip_of_the_day_open_dialog();
// The open tip dialog, or null (for tests).
vdialog *g_tip_of_the_day_dialog();

// Opens http://<address> (the site's KSM_WEB_ADDRESS when null) in the desktop's browser
// (xdg-open); 0 when asked, 1 without a browser.
int g_ksm_open_web_browser(const char *address);
