#pragma once
// Saving the current window: as an algorithm file, as a virtual dataset (a header carrying the
// algorithm), as a dataset through the Save As Dataset dialog, or its picture to the clipboard.
#include "rovuzu/rovuzu.h"

#include <cstdint>
#include <string>

struct Algorithm;
struct DestStruct;
struct RasterTranslator;
struct SaveAsStruct;

void save_alg_cb(vobject *item);
void save_alg_as_cb(vobject *item);
void save_alg_as_vds_cb(vobject *item);
void save_alg_as_ds_cb(vobject *item);
void save_image_to_clipboard_cb(vobject *item);
// Writes the algorithm to the path (its file name becomes the path): 0, or 1 after the notice.
int save_alg_to_file(Algorithm *algorithm, const char *path);
int save_alg_as_ds(DestStruct *dest, const char *path, RasterTranslator *translator);
void save_ds_answer_cb(int ok);
// The Stop button of a job's progress dialog.
void save_ds_stop_cb(vdialogItem *item);
// Whether the window's Save As Dataset job is writing.
bool save_ds_running(const DestStruct *dest);
// The job's progress dialog is destroyed and its algorithm copy and translator let go.
void save_ds_progress_destroy(SaveAsStruct *job);
// Stops and frees a window's Save As Dataset job (the window closes).
void save_ds_job_free(void *job);
// The refusal of an output of width x height cells of the cell type on a disk with that many
// free blocks of that size, or an empty text when it fits.
std::string save_ds_space_refusal(const char *name, int64_t width, int64_t height, int cell_type,
                                  uint64_t free_blocks, int64_t block_size);
