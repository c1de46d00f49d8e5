#pragma once
// What the GUI glue library's probe shares between its source files.
#include <atomic>
#include <cstddef>
#include <string>

class QWidget;
struct vdialog;

namespace probe {

// A text with line feeds written as \n, carriage returns as \r and NULs as \0.
std::string escaped(const char *text, std::size_t n);
// Every notice the library shows is printed as "notice: <text>" and counted.
extern std::atomic<int> g_notices;
void log_notice(const char *text);
// Starts the toolkit as a program of the suite does, with the probe's resources.
void start_up(int argc, char **argv);
void start_plain(const char *argv0);
// Ends the probe with status 64 when the subcommand has fewer than `k` arguments.
void need_args(const std::string &cmd, int argc, int k);
// Clicks the visible button labelled `label` inside the window, as the user would; false when
// the window has none.
bool click_button(QWidget *window, const char *label);

// Prints "ready <X window id>" of the dialog and serves a driver's commands from stdin until
// "quit" or the end of stdin, printing each change of the focus within the dialog
// (probe_windows.cpp lists the commands). A null dialog serves "quit" only.
void serve(vdialog *d);

// The file chooser's and the tooltip's subcommands: true when `cmd` is one of them, with its
// exit status.
bool chooser_command(const std::string &cmd, int argc, char **argv, const char *self, int *status);

} // namespace probe
