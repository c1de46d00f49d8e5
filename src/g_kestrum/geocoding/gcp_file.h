#pragma once
// The GCP text file (".gcp"): the points of a warp control with an RMS error report, written and
// read without a window.
#include "geocode.h"

#include <cstddef>
#include <string>

// The whole file for the warp control's points. The RMS figures come from rows (when it holds a
// row for the point; else 0) and n_on; dataset_kss may be null.
std::string gcp_file_text(const WarpControl &warp, const char *dataset_kss, int n_on,
                          const GcpRowInfo *rows, int n_rows);

// Appends the points of one line (without its line end) to the warp control; returns 1 when the
// line gave a point.
int gcp_file_read_line(const char *line, WarpControl *warp);

// Appends the points of a whole file's text: lines end in LF or CR LF, of any length.
void gcp_file_read_text(const char *text, size_t length, WarpControl *warp);

// Appends the points of the file at path: false (errno set, the warp control as it was) when it
// cannot be read.
bool gcp_file_read_path(const char *path, WarpControl *warp);
// The same from an open file, read to its end piece by piece (`piece` characters at a time):
// the points are those gcp_file_read_text gives for the whole text.
bool gcp_file_read_fd(int fd, WarpControl *warp, size_t piece = size_t{256} << 10);

// The number of points that are on.
int gcp_count_on(const WarpControl &warp);
