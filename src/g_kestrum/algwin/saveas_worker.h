#pragma once
// Save As Dataset: the worker that writes an image window's algorithm to a new raster dataset,
// natively (a ".kss" header with its band-interleaved data) or through a raster translator, with
// its start, stop and progress on the GUI thread. The entry points are declared with the job.
#include "save_job.h"
