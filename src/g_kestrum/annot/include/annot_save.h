#pragma once
// Saving annotation files: the Save chooser, the check of a chosen name and the overwrite
// question, the choice of writer with the conversions between kinds, and the three writers
// (vector file, regions of a dataset header, ARC/INFO coverage), none of which ever leaves the
// user without the file they had.
#include "annot_state.h"

#include "kestrum/vector/vector_file.h"

#include <string>

struct g_chsr_info;
struct g_arc_chsr_info;

int annot_file_save(AnnotDataStruct *state);
void annot_save_chooser(AnnotDataStruct *state);
int annot_save_chosen(g_chsr_info *record, const char *name, void *state, int layer_only);
void annot_save_coverage_chosen(g_arc_chsr_info *record, char *name, void *state);
int annot_save_cancelled(g_chsr_info *record, const char *name, void *state, int layer_only);
void annot_save_coverage_cancelled(g_arc_chsr_info *record, char *name, void *state);
void annot_save_cancel_answer(int answer, void *state);
// 1 when the save ran (or the overwrite question was asked), 0 when refused.
int annot_save_check_name(AnnotDataStruct *state, int kind, const char *name);
// The checks of a chosen name, which touch no file and show nothing: 1 the target is new, 2 it
// exists (the overwrite question comes next), 0 no name, -1 not a coverage name (kind 2), -2 a
// coverage target that exists and is no directory. The target is the file the save writes, for a
// coverage its directory in the workspace.
int annot_save_check_target(int kind, const char *name, std::string *target);
// Runs the pending save; 1 when a writer wrote, 0 when nothing was written.
int annot_file_save_as();
// What the Save chooser opened last: 0 vector files, 1 dataset headers, 2 coverages; -1 none.
int annot_save_chooser_shown();

int annot_arcinfo_layer_to_vec(Stream *layer);
int annot_region_layer_to_vec(Stream *layer);

// A line-like object (polyline, box, polygon, map box, map polygon) with any colour index of -1
// takes the state's three current colour indices.
void annot_take_current_colours(const AnnotDataStruct *state, VectorObject *object);

// A conversion of objects from a header's space into a target space (v_conv_obj on `file`); a
// failure to set it up is shown, and the objects are then left as they are.
struct AnnotConverter {
    VectorFile file{};
    AnnotConverter(DatasetHeader *h, const CoordSpace *target);
    ~AnnotConverter();
    AnnotConverter(const AnnotConverter &) = delete;
    AnnotConverter &operator=(const AnnotConverter &) = delete;
};

// The writers: 1 written, 0 not written (the user was told why).
int annot_save_vector_file(AnnotDataStruct *state, const char *name);
int annot_save_regions(AnnotDataStruct *state, const char *name);
int annot_save_coverage(AnnotDataStruct *state, const char *name);
