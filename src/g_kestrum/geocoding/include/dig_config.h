#pragma once
// The digitizer configuration dialog: a configuration file's port, baud rate, parity, stop bits
// and data bits.

struct vobject;
struct vdialog;

void dig_config_cb(vobject *item);
// The dialog while it is open, else null.
vdialog *dig_config_dialog();
// The file chooser's answer: a path to show and edit; 0 accepts it, 1 refuses it.
int dig_config_choose(const char *path);
// The commands: 0 quit, 1 save, 2 help.
void dig_config_command(int selector);
